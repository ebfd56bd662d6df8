// The declaration draft's print button; the page itself carries no script.
document.getElementById('printBtn').addEventListener('click', () => window.print());
