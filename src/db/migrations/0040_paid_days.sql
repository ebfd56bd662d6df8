-- The paid bills' figures per shop day, kept by the database in the transaction of every change
-- that moves them (a payment, its promotions, a line or discount of a paid bill, a bill written
-- by any other road), so the owner's period figures sum days instead of listing every bill.

-- What one paid bill counts for: its total as the sales report computes it (each discount part
-- capped by what the parts before it left: promotion, manual, loyalty) and its channel commission.
CREATE VIEW paid_bill_figures AS
SELECT id AS order_id, day, total, total * commission_bp / 10000 AS commission FROM (
  SELECT id, day, commission_bp, s - p - m - MIN(s - p - m, rd) AS total FROM (
    SELECT id, day, commission_bp, s, p, rd,
           CASE dt WHEN 'amount' THEN MIN(s - p, dv) WHEN 'percent' THEN (s - p) * dv / 100 ELSE 0 END AS m FROM (
      SELECT id, day, commission_bp, s, MIN(s, promo) AS p, dt, dv, rd FROM (
        SELECT o.id, COALESCE(date(o.closed_at, '+7 hours'), '') AS day, o.commission_bp, o.promo_discount AS promo,
               COALESCE(o.discount_type, '') AS dt, o.discount_value AS dv, o.redeem_amount AS rd,
               (SELECT COALESCE(SUM(li.unit_price * li.qty), 0) FROM order_items li
                 WHERE li.order_id = o.id AND li.status <> 'cancelled') AS s
        FROM orders o WHERE o.status = 'paid' AND o.merged_into IS NULL))));

CREATE TABLE paid_bill_counts (
  order_id INTEGER PRIMARY KEY,
  day TEXT NOT NULL,
  total INTEGER NOT NULL,
  commission INTEGER NOT NULL
);

CREATE TABLE paid_days (
  day TEXT PRIMARY KEY,
  bills INTEGER NOT NULL,
  revenue INTEGER NOT NULL,
  commission INTEGER NOT NULL
) WITHOUT ROWID;

CREATE TRIGGER paid_bill_counted AFTER INSERT ON paid_bill_counts BEGIN
  INSERT INTO paid_days(day, bills, revenue, commission) VALUES(NEW.day, 1, NEW.total, NEW.commission)
    ON CONFLICT(day) DO UPDATE SET bills = bills + 1, revenue = revenue + excluded.revenue,
                                   commission = commission + excluded.commission;
END;

CREATE TRIGGER paid_bill_uncounted AFTER DELETE ON paid_bill_counts BEGIN
  UPDATE paid_days SET bills = bills - 1, revenue = revenue - OLD.total, commission = commission - OLD.commission
    WHERE day = OLD.day;
  DELETE FROM paid_days WHERE day = OLD.day AND bills = 0;
END;

-- The bills paid before this file kept its days.
INSERT INTO paid_bill_counts(order_id, day, total, commission)
  SELECT order_id, day, total, commission FROM paid_bill_figures;

-- Every change to a bill that is or was paid counts it again.
CREATE TRIGGER paid_bill_inserted AFTER INSERT ON orders WHEN NEW.status = 'paid' BEGIN
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures WHERE order_id = NEW.id;
END;

CREATE TRIGGER paid_bill_changed AFTER UPDATE OF status, closed_at, promo_discount, discount_type, discount_value,
  redeem_amount, merged_into, commission_bp ON orders WHEN OLD.status = 'paid' OR NEW.status = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = NEW.id;
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures WHERE order_id = NEW.id;
END;

CREATE TRIGGER paid_bill_deleted AFTER DELETE ON orders WHEN OLD.status = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = OLD.id;
END;

CREATE TRIGGER paid_line_inserted AFTER INSERT ON order_items
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = NEW.order_id;
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures WHERE order_id = NEW.order_id;
END;

CREATE TRIGGER paid_line_changed AFTER UPDATE OF qty, unit_price, status, order_id ON order_items
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid'
    OR (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id IN (OLD.order_id, NEW.order_id);
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures
    WHERE order_id IN (OLD.order_id, NEW.order_id);
END;

CREATE TRIGGER paid_line_deleted AFTER DELETE ON order_items
  WHEN (SELECT status FROM orders WHERE id = OLD.order_id) = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = OLD.order_id;
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures WHERE order_id = OLD.order_id;
END;
