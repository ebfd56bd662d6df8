// Names the browser tests and a developer's console reach on window; the modules themselves
// import what they use.

import { nav, state } from './state.js';
import { setupErr, setupGo, setupPrinters } from './setup.js';
import { freshPIN, loadStaffPage, openStaffPage, reauth } from './pages.js';
import { floorTab, loadMenuPage, openMenuPage } from './menu_admin.js';
import { openChannelsPage } from './channels.js';
import { openPromosPage, promoValue } from './promotions.js';
import { cashAmount } from './cashbook.js';
import { bankCard } from './transfers.js';
import { openAuditPage } from './audit.js';
import { settingsAddPrinter } from './settings.js';
import { $, ApiError, api, append, askOwnerPIN, fail, fmtWeight, h, icon, initials, keypad, layout, live, login, logout, money, net, ono, openPage, pageDesc, shopNow, show, showLogin, tile, toast, ymd } from './app.js';
import { tillDisplay } from './till_display.js';
import { loadMenu, refresh, till } from './till.js';
import { loadShift, printShiftReport, row, thousands } from './till_shift.js';
import { einv } from './einvoice.js';
import { unsavedBar } from './backoffice.js';
import { loadBarPage, openBarPage } from './bar.js';
import { shopDayFromNow } from './bar_keep.js';
import { kds } from './kds.js';
import { deptTable, openDeptPage } from './dept.js';
import { dashSetup, dashShift } from './dashboard.js';
import { repChart } from './report.js';
import { clip, etaxBoxes, etaxDate } from './etax.js';
import { HELP_PAGES } from './help.js';
import { offq } from './till_offline.js';

Object.assign(window, {
  $, ApiError, HELP_PAGES, api, append, askOwnerPIN, bankCard, cashAmount, dashSetup, dashShift,
  deptTable, einv, etaxBoxes, etaxDate, fail, floorTab, fmtWeight, freshPIN, h, icon, initials, kds,
  keypad, layout, live, loadBarPage, loadMenu, loadMenuPage, loadShift, loadStaffPage, login,
  logout, money, nav, offq, ono, openAuditPage, openBarPage, openChannelsPage, openDeptPage,
  openMenuPage, openPage, openPromosPage, openStaffPage, pageDesc, printShiftReport, promoValue,
  reauth, refresh, repChart, row, settingsAddPrinter, setupErr, setupGo, setupPrinters,
  shopDayFromNow, shopNow, show, showLogin, state, thousands, tile, till, tillDisplay, toast,
  unsavedBar, ymd,
});
// Settings a test may change in place.
Object.defineProperty(window, 'API_TIMEOUT_MS', { get: () => net.timeoutMs, set: (v) => { net.timeoutMs = v; } });
Object.defineProperty(window, 'etaxCopy', { get: () => clip.copy, set: (fn) => { clip.copy = fn; } });
