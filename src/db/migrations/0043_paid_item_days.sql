-- The paid bills' line value per shop day and dish, kept by the database in the same transaction as
-- the paid days: each counted bill's lines by dish are held per bill, so a recount of a bill takes
-- out exactly what it put in. The tax groups are read through the dish's category when summed, so a
-- dish moved to another category or group counts where it is now, as a listing of the lines does.

CREATE TABLE paid_bill_items (
  order_id INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (order_id, item_id)
) WITHOUT ROWID;

CREATE TABLE paid_item_days (
  day TEXT NOT NULL,
  item_id INTEGER NOT NULL,
  bills INTEGER NOT NULL,  -- bills with a live line of the dish: a day's dish stays listed while one is left
  amount INTEGER NOT NULL,
  PRIMARY KEY (day, item_id)
) WITHOUT ROWID;

CREATE TRIGGER paid_bill_item_counted AFTER INSERT ON paid_bill_items BEGIN
  INSERT INTO paid_item_days(day, item_id, bills, amount) VALUES(NEW.day, NEW.item_id, 1, NEW.amount)
    ON CONFLICT(day, item_id) DO UPDATE SET bills = bills + 1, amount = amount + excluded.amount;
END;

CREATE TRIGGER paid_bill_item_uncounted AFTER DELETE ON paid_bill_items BEGIN
  UPDATE paid_item_days SET bills = bills - 1, amount = amount - OLD.amount
    WHERE day = OLD.day AND item_id = OLD.item_id;
  DELETE FROM paid_item_days WHERE day = OLD.day AND item_id = OLD.item_id AND bills = 0;
END;

-- The bills counted before this file kept their dishes.
INSERT INTO paid_bill_items(order_id, item_id, day, amount)
  SELECT c.order_id, li.item_id, c.day, SUM(li.unit_price * li.qty)
  FROM paid_bill_counts c JOIN order_items li ON li.order_id = c.order_id AND li.status <> 'cancelled'
  GROUP BY c.order_id, li.item_id;

-- A bill counted again on the paid days counts its dishes again.
CREATE TRIGGER paid_bill_items_counted AFTER INSERT ON paid_bill_counts BEGIN
  INSERT INTO paid_bill_items(order_id, item_id, day, amount)
    SELECT NEW.order_id, item_id, NEW.day, SUM(unit_price * qty) FROM order_items
    WHERE order_id = NEW.order_id AND status <> 'cancelled' GROUP BY item_id;
END;

CREATE TRIGGER paid_bill_items_uncounted AFTER DELETE ON paid_bill_counts BEGIN
  DELETE FROM paid_bill_items WHERE order_id = OLD.order_id;
END;

-- The paid days ignore which dish a line is; its dish matters here.
CREATE TRIGGER paid_line_item_changed AFTER UPDATE OF item_id ON order_items
  WHEN (SELECT status FROM orders WHERE id = NEW.order_id) = 'paid' BEGIN
  DELETE FROM paid_bill_counts WHERE order_id = NEW.order_id;
  INSERT INTO paid_bill_counts SELECT order_id, day, total, commission FROM paid_bill_figures WHERE order_id = NEW.order_id;
END;
