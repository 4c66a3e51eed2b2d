// The two designs the stand-in designer writes: a grey wireframe, then a coloured mock.

export const WIREFRAME = `<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>Wireframe</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #f4f4f4; color: #333; }
  header { display: flex; justify-content: space-between; padding: 16px 24px; background: #ddd; }
  .hero { margin: 24px; padding: 40px; background: #e6e6e6; border: 2px dashed #999; }
  .cards { display: flex; gap: 16px; margin: 24px; }
  .card { flex: 1; height: 120px; background: #e6e6e6; border: 2px dashed #aaa; }
  button { padding: 10px 18px; border: 2px solid #777; background: #fff; }
</style>
</head>
<body>
  <header data-norb-id="top-bar"><strong>Logo</strong><span>Menu</span></header>
  <section class="hero" data-norb-id="hero">
    <h1 data-norb-id="hero-title">Welcome</h1>
    <p>Short pitch goes here.</p>
    <button data-norb-id="cta">Get started</button>
  </section>
  <section class="cards">
    <div class="card" data-norb-id="card-1"></div>
    <div class="card" data-norb-id="card-2"></div>
    <div class="card" data-norb-id="card-3"></div>
  </section>
</body>
</html>
`;

export const MOCK = `<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>Home mock</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #0f1420; color: #e8ecf4; }
  header { display: flex; justify-content: space-between; padding: 18px 28px; background: #161d2e; }
  .hero { margin: 28px; padding: 48px; border-radius: 16px; background: #1f2a44; }
  .hero h1 { margin: 0 0 12px; font-size: 40px; color: #ffffff; }
  .cards { display: flex; gap: 18px; margin: 28px; }
  .card { flex: 1; padding: 20px; border-radius: 12px; background: #1a2338; }
  button { padding: 12px 22px; border: 0; border-radius: 999px; background: #4f7ef7; color: #fff; }
</style>
</head>
<body>
  <header data-norb-id="top-bar"><strong>Sprout</strong><span>Plans · Help</span></header>
  <section class="hero" data-norb-id="hero">
    <h1 data-norb-id="hero-title">Welcome</h1>
    <p>Grow a habit a day.</p>
    <button data-norb-id="cta">Get started</button>
  </section>
  <section class="cards">
    <div class="card" data-norb-id="card-1">Track</div>
    <div class="card" data-norb-id="card-2">Remind</div>
    <div class="card" data-norb-id="card-3">Celebrate</div>
  </section>
</body>
</html>
`;

/** The mock's heading line, the anchor of the designer's edit. */
export const EDIT_ANCHOR_LINE = `    <h1 data-norb-id="hero-title">Welcome</h1>`;
export const EDIT_ANCHOR = `${EDIT_ANCHOR_LINE}\n    <p>Grow a habit a day.</p>`;
export const EDIT_NEW = `    <h1 data-norb-id="hero-title">Welcome back</h1>\n    <p>Small steps, every day.</p>`;
