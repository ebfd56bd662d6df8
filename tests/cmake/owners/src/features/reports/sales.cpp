// Reads orders joined to order_lines; its SQL writes neither table.
long sales(Reader& r) { return r.QueryInt("SELECT SUM(total) FROM orders o JOIN order_lines l ON l.order_id = o.id"); }
