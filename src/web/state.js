// What the staff page holds while it runs: the signed-in member, the open bill and page, the
// sidebar's and the account menu's entries. A module of its own with no imports, so it is ready
// before any other module runs.
export const state = {
  me: null, health: null, menu: null, tables: [], open: [], cat: null, cur: null, soldOutMode: false,
  view: 'floor', busy: false, mode: 'pos', page: null, navOpen: false, alerts: {}, shift: null, restoring: false,
  menuStale: false,
};

export const nav = { entries: [] };

export const acct = { items: [] };
