-- Tax groups of household businesses (VAT and PIT rates on revenue).
CREATE TABLE tax_groups (
  code   TEXT PRIMARY KEY,
  name   TEXT NOT NULL,
  vat_bp INTEGER NOT NULL CHECK (vat_bp BETWEEN 0 AND 10000),
  pit_bp INTEGER NOT NULL CHECK (pit_bp BETWEEN 0 AND 10000),
  sort   INTEGER NOT NULL DEFAULT 0,
  note   TEXT NOT NULL DEFAULT ''
);

INSERT INTO tax_groups (code, name, vat_bp, pit_bp, sort, note) VALUES
  ('fnb', 'Sản xuất, dịch vụ, vận tải có gắn với hàng hoá (gồm dịch vụ ăn uống)', 300, 150, 0,
   'Quán ăn, cà phê, trà sữa pha chế tại quán'),
  ('goods', 'Phân phối, cung cấp hàng hoá', 100, 50, 1,
   'VD: bán lại nước đóng chai, bánh kẹo đóng gói nguyên đai'),
  ('service', 'Dịch vụ, xây dựng không bao thầu nguyên vật liệu', 500, 200, 2,
   'VD: dịch vụ không kèm hàng hoá'),
  ('other', 'Hoạt động kinh doanh khác', 200, 100, 3, '');

ALTER TABLE categories ADD COLUMN tax_group TEXT NOT NULL DEFAULT 'fnb';
