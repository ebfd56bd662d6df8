void done(Tx& tx, long id) {
  // The table name comes on the next line, as the compiler joins the two literals.
  tx.Exec("UPDATE "
          "order_lines SET status='done' WHERE id=?", id);
}
