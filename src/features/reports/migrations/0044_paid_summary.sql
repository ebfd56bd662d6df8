-- The rest of the sales report kept per shop day beside the paid days, so a period's report sums
-- days instead of listing its bills: the discounts and items by who opened the bill and its channel,
-- the payments by method, the money taken per payment day (the revenue meter), the dishes by the
-- name on the line, and the promotions. Each counted bill keeps what it put in per bill, written by
-- triggers whenever the bill is counted on the paid days, so a recount of one bill takes out exactly
-- what it put in; a change to anything these read counts the bill again.

-- What one paid bill counts for, its parts as the sales report computes them (each discount part
-- capped by what the parts before it left: promotion, manual, loyalty).
DROP VIEW paid_bill_figures;
CREATE VIEW paid_bill_figures AS
SELECT order_id, day, staff_id, channel_id, items, subtotal, promo, manual, redeem,
       subtotal - promo - manual - redeem AS total,
       (subtotal - promo - manual - redeem) * commission_bp / 10000 AS commission FROM (
  SELECT order_id, day, staff_id, channel_id, commission_bp, items, subtotal, promo, manual,
         MIN(subtotal - promo - manual, rd) AS redeem FROM (
    SELECT order_id, day, staff_id, channel_id, commission_bp, items, subtotal, promo, rd,
           CASE dt WHEN 'amount' THEN MIN(subtotal - promo, dv)
                   WHEN 'percent' THEN (subtotal - promo) * dv / 100 ELSE 0 END AS manual FROM (
      SELECT order_id, day, staff_id, channel_id, commission_bp, items, subtotal, MIN(subtotal, pd) AS promo,
             dt, dv, rd FROM (
        SELECT o.id AS order_id, COALESCE(date(o.closed_at, '+7 hours'), '') AS day,
               COALESCE(o.opened_by, 0) AS staff_id, COALESCE(o.channel_id, 0) AS channel_id, o.commission_bp,
               o.promo_discount AS pd, COALESCE(o.discount_type, '') AS dt, o.discount_value AS dv,
               o.redeem_amount AS rd, COALESCE(SUM(li.unit_price * li.qty), 0) AS subtotal,
               COALESCE(SUM(li.qty), 0) AS items
        FROM orders o LEFT JOIN order_items li ON li.order_id = o.id AND li.status <> 'cancelled'
        WHERE o.status = 'paid' AND o.merged_into IS NULL GROUP BY o.id))));

CREATE TABLE paid_bill_parts (
  order_id INTEGER PRIMARY KEY,
  day TEXT NOT NULL,
  staff_id INTEGER NOT NULL,
  channel_id INTEGER NOT NULL,
  items INTEGER NOT NULL,
  subtotal INTEGER NOT NULL,
  promo INTEGER NOT NULL,
  manual INTEGER NOT NULL,
  redeem INTEGER NOT NULL,
  total INTEGER NOT NULL,
  commission INTEGER NOT NULL
);

-- Per day, who opened the bills and through which channel: a period's totals sum every row, its
-- staff and channel figures group them.
CREATE TABLE paid_part_days (
  day TEXT NOT NULL,
  staff_id INTEGER NOT NULL,
  channel_id INTEGER NOT NULL,
  bills INTEGER NOT NULL,
  items INTEGER NOT NULL,
  subtotal INTEGER NOT NULL,
  promo INTEGER NOT NULL,
  manual INTEGER NOT NULL,
  redeem INTEGER NOT NULL,
  revenue INTEGER NOT NULL,
  commission INTEGER NOT NULL,
  PRIMARY KEY (day, staff_id, channel_id)
) WITHOUT ROWID;

-- Every payment row of a paid bill, on the bill's day.
CREATE TABLE paid_bill_methods (
  order_id INTEGER NOT NULL,
  method TEXT NOT NULL,
  day TEXT NOT NULL,
  payments INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (order_id, method)
) WITHOUT ROWID;

CREATE TABLE paid_method_days (
  day TEXT NOT NULL,
  method TEXT NOT NULL,
  bills INTEGER NOT NULL,
  payments INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (day, method)
) WITHOUT ROWID;

-- The money a paid bill took, on the shop day each payment was made; a transfer still pending or
-- written off is not money taken.
CREATE TABLE paid_bill_money (
  order_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (order_id, day)
) WITHOUT ROWID;

CREATE TABLE paid_money_days (
  day TEXT PRIMARY KEY,
  bills INTEGER NOT NULL,
  amount INTEGER NOT NULL
) WITHOUT ROWID;

-- The live lines of a paid bill by the name they were sold under (every time charge as one).
CREATE TABLE paid_bill_names (
  order_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  day TEXT NOT NULL,
  qty INTEGER NOT NULL,
  weight_g INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (order_id, name)
) WITHOUT ROWID;

CREATE TABLE paid_name_days (
  day TEXT NOT NULL,
  name TEXT NOT NULL,
  bills INTEGER NOT NULL,
  qty INTEGER NOT NULL,
  weight_g INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (day, name)
) WITHOUT ROWID;

-- The promotions a paid bill got; a promotion's rows are kept per name it carried, so the period's
-- name is the greatest of them as the listing gives it.
CREATE TABLE paid_bill_promos (
  order_id INTEGER NOT NULL,
  promotion_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  name TEXT NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (order_id, promotion_id)
) WITHOUT ROWID;

CREATE TABLE paid_promo_days (
  day TEXT NOT NULL,
  promotion_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  bills INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (day, promotion_id, name)
) WITHOUT ROWID;

-- The lines cancelled in a period are summed from the index alone.
DROP INDEX order_items_cancelled;
CREATE INDEX order_items_cancelled ON order_items(cancelled_at, qty, unit_price) WHERE status = 'cancelled';

-- The bill list pages through the closed bills of a period, newest first.
CREATE INDEX orders_listed ON orders(closed_at, id, status, opened_by)
  WHERE merged_into IS NULL AND status IN ('paid','cancelled');

-- The bills counted before this file kept these figures.
INSERT INTO paid_bill_parts(order_id, day, staff_id, channel_id, items, subtotal, promo, manual, redeem, total,
                            commission)
  SELECT f.order_id, f.day, f.staff_id, f.channel_id, f.items, f.subtotal, f.promo, f.manual, f.redeem, f.total,
         f.commission
  FROM paid_bill_counts c JOIN paid_bill_figures f ON f.order_id = c.order_id;
INSERT INTO paid_bill_methods(order_id, method, day, payments, amount)
  SELECT c.order_id, p.method, c.day, COUNT(*), SUM(p.amount) FROM paid_bill_counts c
  JOIN payments p ON p.order_id = c.order_id GROUP BY c.order_id, p.method;
INSERT INTO paid_bill_money(order_id, day, amount)
  SELECT c.order_id, COALESCE(date(p.created_at, '+7 hours'), ''), SUM(p.amount) FROM paid_bill_counts c
  JOIN payments p ON p.order_id = c.order_id AND p.status = 'ok' GROUP BY 1, 2;
INSERT INTO paid_bill_names(order_id, name, day, qty, weight_g, amount)
  SELECT c.order_id, CASE WHEN li.time_session_id IS NOT NULL THEN 'Tiền giờ' ELSE li.name END, c.day, SUM(li.qty),
         COALESCE(SUM(li.weight_g), 0), SUM(li.qty * li.unit_price)
  FROM paid_bill_counts c JOIN order_items li ON li.order_id = c.order_id AND li.status <> 'cancelled'
  GROUP BY 1, 2;
INSERT INTO paid_bill_promos(order_id, promotion_id, day, name, amount)
  SELECT c.order_id, op.promotion_id, c.day, MAX(op.name), SUM(op.amount) FROM paid_bill_counts c
  JOIN order_promos op ON op.order_id = c.order_id GROUP BY 1, 2;

INSERT INTO paid_part_days(day, staff_id, channel_id, bills, items, subtotal, promo, manual, redeem, revenue,
                           commission)
  SELECT day, staff_id, channel_id, COUNT(*), SUM(items), SUM(subtotal), SUM(promo), SUM(manual), SUM(redeem),
         SUM(total), SUM(commission) FROM paid_bill_parts GROUP BY 1, 2, 3;
INSERT INTO paid_method_days(day, method, bills, payments, amount)
  SELECT day, method, COUNT(*), SUM(payments), SUM(amount) FROM paid_bill_methods GROUP BY 1, 2;
INSERT INTO paid_money_days(day, bills, amount) SELECT day, COUNT(*), SUM(amount) FROM paid_bill_money GROUP BY 1;
INSERT INTO paid_name_days(day, name, bills, qty, weight_g, amount)
  SELECT day, name, COUNT(*), SUM(qty), SUM(weight_g), SUM(amount) FROM paid_bill_names GROUP BY 1, 2;
INSERT INTO paid_promo_days(day, promotion_id, name, bills, amount)
  SELECT day, promotion_id, name, COUNT(*), SUM(amount) FROM paid_bill_promos GROUP BY 1, 2, 3;

-- The per-bill rows into the days.
CREATE TRIGGER paid_bill_part_counted AFTER INSERT ON paid_bill_parts BEGIN
  INSERT INTO paid_part_days(day, staff_id, channel_id, bills, items, subtotal, promo, manual, redeem, revenue,
                             commission)
    VALUES(NEW.day, NEW.staff_id, NEW.channel_id, 1, NEW.items, NEW.subtotal, NEW.promo, NEW.manual, NEW.redeem,
           NEW.total, NEW.commission)
    ON CONFLICT(day, staff_id, channel_id) DO UPDATE SET bills = bills + 1, items = items + excluded.items,
      subtotal = subtotal + excluded.subtotal, promo = promo + excluded.promo, manual = manual + excluded.manual,
      redeem = redeem + excluded.redeem, revenue = revenue + excluded.revenue,
      commission = commission + excluded.commission;
END;

CREATE TRIGGER paid_bill_part_uncounted AFTER DELETE ON paid_bill_parts BEGIN
  UPDATE paid_part_days SET bills = bills - 1, items = items - OLD.items, subtotal = subtotal - OLD.subtotal,
    promo = promo - OLD.promo, manual = manual - OLD.manual, redeem = redeem - OLD.redeem,
    revenue = revenue - OLD.total, commission = commission - OLD.commission
    WHERE day = OLD.day AND staff_id = OLD.staff_id AND channel_id = OLD.channel_id;
  DELETE FROM paid_part_days WHERE day = OLD.day AND staff_id = OLD.staff_id AND channel_id = OLD.channel_id
    AND bills = 0;
END;

CREATE TRIGGER paid_bill_method_counted AFTER INSERT ON paid_bill_methods BEGIN
  INSERT INTO paid_method_days(day, method, bills, payments, amount) VALUES(NEW.day, NEW.method, 1, NEW.payments, NEW.amount)
    ON CONFLICT(day, method) DO UPDATE SET bills = bills + 1, payments = payments + excluded.payments,
      amount = amount + excluded.amount;
END;

CREATE TRIGGER paid_bill_method_uncounted AFTER DELETE ON paid_bill_methods BEGIN
  UPDATE paid_method_days SET bills = bills - 1, payments = payments - OLD.payments, amount = amount - OLD.amount
    WHERE day = OLD.day AND method = OLD.method;
  DELETE FROM paid_method_days WHERE day = OLD.day AND method = OLD.method AND bills = 0;
END;

CREATE TRIGGER paid_bill_money_counted AFTER INSERT ON paid_bill_money BEGIN
  INSERT INTO paid_money_days(day, bills, amount) VALUES(NEW.day, 1, NEW.amount)
    ON CONFLICT(day) DO UPDATE SET bills = bills + 1, amount = amount + excluded.amount;
END;

CREATE TRIGGER paid_bill_money_uncounted AFTER DELETE ON paid_bill_money BEGIN
  UPDATE paid_money_days SET bills = bills - 1, amount = amount - OLD.amount WHERE day = OLD.day;
  DELETE FROM paid_money_days WHERE day = OLD.day AND bills = 0;
END;

CREATE TRIGGER paid_bill_name_counted AFTER INSERT ON paid_bill_names BEGIN
  INSERT INTO paid_name_days(day, name, bills, qty, weight_g, amount)
    VALUES(NEW.day, NEW.name, 1, NEW.qty, NEW.weight_g, NEW.amount)
    ON CONFLICT(day, name) DO UPDATE SET bills = bills + 1, qty = qty + excluded.qty,
      weight_g = weight_g + excluded.weight_g, amount = amount + excluded.amount;
END;

CREATE TRIGGER paid_bill_name_uncounted AFTER DELETE ON paid_bill_names BEGIN
  UPDATE paid_name_days SET bills = bills - 1, qty = qty - OLD.qty, weight_g = weight_g - OLD.weight_g,
    amount = amount - OLD.amount WHERE day = OLD.day AND name = OLD.name;
  DELETE FROM paid_name_days WHERE day = OLD.day AND name = OLD.name AND bills = 0;
END;

CREATE TRIGGER paid_bill_promo_counted AFTER INSERT ON paid_bill_promos BEGIN
  INSERT INTO paid_promo_days(day, promotion_id, name, bills, amount) VALUES(NEW.day, NEW.promotion_id, NEW.name, 1, NEW.amount)
    ON CONFLICT(day, promotion_id, name) DO UPDATE SET bills = bills + 1, amount = amount + excluded.amount;
END;

CREATE TRIGGER paid_bill_promo_uncounted AFTER DELETE ON paid_bill_promos BEGIN
  UPDATE paid_promo_days SET bills = bills - 1, amount = amount - OLD.amount
    WHERE day = OLD.day AND promotion_id = OLD.promotion_id AND name = OLD.name;
  DELETE FROM paid_promo_days WHERE day = OLD.day AND promotion_id = OLD.promotion_id AND name = OLD.name
    AND bills = 0;
END;

-- A bill counted on the paid days puts in its per-bill rows; uncounted, it takes them out.
CREATE TRIGGER paid_bill_summary_counted AFTER INSERT ON paid_bill_counts BEGIN
  INSERT INTO paid_bill_parts(order_id, day, staff_id, channel_id, items, subtotal, promo, manual, redeem, total,
                              commission)
    SELECT order_id, day, staff_id, channel_id, items, subtotal, promo, manual, redeem, total, commission
    FROM paid_bill_figures WHERE order_id = NEW.order_id;
  INSERT INTO paid_bill_methods(order_id, method, day, payments, amount)
    SELECT NEW.order_id, method, NEW.day, COUNT(*), SUM(amount) FROM payments WHERE order_id = NEW.order_id
    GROUP BY method;
  INSERT INTO paid_bill_money(order_id, day, amount)
    SELECT NEW.order_id, COALESCE(date(created_at, '+7 hours'), ''), SUM(amount) FROM payments
    WHERE order_id = NEW.order_id AND status = 'ok' GROUP BY 2;
  INSERT INTO paid_bill_names(order_id, name, day, qty, weight_g, amount)
    SELECT NEW.order_id, CASE WHEN time_session_id IS NOT NULL THEN 'Tiền giờ' ELSE name END, NEW.day, SUM(qty),
           COALESCE(SUM(weight_g), 0), SUM(qty * unit_price)
    FROM order_items WHERE order_id = NEW.order_id AND status <> 'cancelled' GROUP BY 2;
  INSERT INTO paid_bill_promos(order_id, promotion_id, day, name, amount)
    SELECT NEW.order_id, promotion_id, NEW.day, MAX(name), SUM(amount) FROM order_promos
    WHERE order_id = NEW.order_id GROUP BY promotion_id;
END;

CREATE TRIGGER paid_bill_summary_uncounted AFTER DELETE ON paid_bill_counts BEGIN
  DELETE FROM paid_bill_parts WHERE order_id = OLD.order_id;
  DELETE FROM paid_bill_methods WHERE order_id = OLD.order_id;
  DELETE FROM paid_bill_money WHERE order_id = OLD.order_id;
  DELETE FROM paid_bill_names WHERE order_id = OLD.order_id;
  DELETE FROM paid_bill_promos WHERE order_id = OLD.order_id;
END;

-- A bill named here is counted again at once; every change below names the bills it touched.
CREATE TABLE paid_bill_recounts (order_id INTEGER PRIMARY KEY);

CREATE TRIGGER paid_bill_recounted AFTER INSERT ON paid_bill_recounts BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = NEW.order_id;
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures
    WHERE order_id = NEW.order_id;
  DELETE FROM paid_bill_recounts WHERE order_id = NEW.order_id;
END;

-- Anything else these figures read counts the bill again.
CREATE TRIGGER paid_bill_owner_changed AFTER UPDATE OF opened_by, channel_id ON orders
  WHEN NEW.status = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(NEW.id);
END;

CREATE TRIGGER paid_line_name_changed AFTER UPDATE OF name, time_session_id, weight_g ON order_items
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(NEW.order_id);
END;

CREATE TRIGGER paid_payment_inserted AFTER INSERT ON payments
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(NEW.order_id);
END;

CREATE TRIGGER paid_payment_changed AFTER UPDATE OF order_id, method, amount, status, created_at ON payments
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid'
    OR (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) SELECT OLD.order_id UNION SELECT NEW.order_id;
END;

CREATE TRIGGER paid_payment_deleted AFTER DELETE ON payments
  WHEN (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(OLD.order_id);
END;

CREATE TRIGGER paid_promo_inserted AFTER INSERT ON order_promos
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(NEW.order_id);
END;

CREATE TRIGGER paid_promo_changed AFTER UPDATE OF order_id, promotion_id, name, amount ON order_promos
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid'
    OR (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) SELECT OLD.order_id UNION SELECT NEW.order_id;
END;

CREATE TRIGGER paid_promo_deleted AFTER DELETE ON order_promos
  WHEN (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  INSERT INTO paid_bill_recounts(order_id) VALUES(OLD.order_id);
END;
