/**
 * The preview page: a design file with a small bridge script that answers the app's pick,
 * highlight, scroll and capture requests over window messages. The page runs in an opaque
 * origin (sandboxed frame, and the sandbox header below when opened on its own).
 */
const BRIDGE = String.raw`(function () {
  var glows = {};
  var hover = document.createElement("div");
  hover.setAttribute("data-norb-bridge", "hover");
  hover.style.cssText = "position:fixed;pointer-events:none;border:1.5px dashed #4f7ef7;border-radius:4px;z-index:2147483647;display:none";
  document.documentElement.appendChild(hover);
  function post(m) { parent.postMessage(m, "*"); }
  function pickable(el) {
    if (!el || el === document.body || el === document.documentElement) return null;
    if (el.closest) {
      var marked = el.closest("[data-norb-id]");
      if (marked) return marked;
    }
    return el;
  }
  function selectorOf(el) {
    var parts = [];
    while (el && el.nodeType === 1 && el !== document.body) {
      if (el.id) { parts.unshift("#" + CSS.escape(el.id)); break; }
      var index = 1, sib = el;
      while ((sib = sib.previousElementSibling)) if (sib.tagName === el.tagName) index++;
      parts.unshift(el.tagName.toLowerCase() + ":nth-of-type(" + index + ")");
      el = el.parentElement;
    }
    return (parts[0] && parts[0].charAt(0) === "#" ? "" : "body > ") + parts.join(" > ");
  }
  function nameOf(el) {
    var id = el.getAttribute("data-norb-id");
    if (id) return id;
    var text = (el.textContent || "").trim().replace(/\s+/g, " ").slice(0, 24);
    return el.tagName.toLowerCase() + (text ? " " + text : "");
  }
  function find(t) {
    var el = null;
    if (t.norbId) el = document.querySelector('[data-norb-id="' + CSS.escape(t.norbId) + '"]');
    if (!el && t.selector) { try { el = document.querySelector(t.selector); } catch (e) { el = null; } }
    return el;
  }
  function paint(g, strong) {
    var el = g.el;
    el.style.outline = "2px solid rgb(" + g.pair.a + ")";
    el.style.outlineOffset = "3px";
    el.style.boxShadow = "0 0 " + (strong ? 26 : 14) + "px " + (strong ? 8 : 3) + "px rgba(" + g.pair.b + ",0.55)";
    el.style.transition = "box-shadow 240ms ease, outline-color 240ms ease";
  }
  function unpaint(el) { el.style.outline = ""; el.style.outlineOffset = ""; el.style.boxShadow = ""; }
  function pulse(name, strong) {
    var g = glows[name];
    if (!g) return;
    paint(g, true);
    g.el.scrollIntoView({ block: "nearest", behavior: "smooth" });
    setTimeout(function () { if (glows[name] === g) paint(g, false); }, strong ? 900 : 500);
  }
  document.addEventListener("mousemove", function (e) {
    var el = pickable(e.target);
    if (!el) { hover.style.display = "none"; return; }
    var r = el.getBoundingClientRect();
    hover.style.display = "block";
    hover.style.left = r.left - 3 + "px"; hover.style.top = r.top - 3 + "px";
    hover.style.width = r.width + 6 + "px"; hover.style.height = r.height + 6 + "px";
  }, true);
  document.addEventListener("mouseleave", function () { hover.style.display = "none"; });
  document.addEventListener("click", function (e) {
    e.preventDefault(); e.stopPropagation();
    var el = pickable(e.target);
    if (!el) return;
    post({ type: "norb-link-request", tag: { name: nameOf(el), norbId: el.getAttribute("data-norb-id"),
      selector: selectorOf(el), snippet: el.outerHTML.replace(/\s+/g, " ").slice(0, 240) } });
  }, true);
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); post({ type: "norb-native-menu" }); });
  window.addEventListener("scroll", function () { post({ type: "norb-scroll", x: window.scrollX, y: window.scrollY }); }, { passive: true });
  function drawPage() {
    var doc = document.documentElement;
    var w = Math.max(1, Math.min(doc.scrollWidth, 4096)), h = Math.max(1, Math.min(doc.scrollHeight, 8192));
    var canvas = document.createElement("canvas");
    canvas.width = w; canvas.height = h;
    var ctx = canvas.getContext("2d");
    var bodyBg = getComputedStyle(document.body).backgroundColor;
    ctx.fillStyle = bodyBg && bodyBg !== "rgba(0, 0, 0, 0)" ? bodyBg : "#ffffff";
    ctx.fillRect(0, 0, w, h);
    var sx = window.scrollX, sy = window.scrollY;
    var all = document.body.querySelectorAll("*");
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el === hover || el.tagName === "SCRIPT" || el.tagName === "STYLE") continue;
      var cs = getComputedStyle(el);
      if (cs.display === "none" || cs.visibility === "hidden") continue;
      var r = el.getBoundingClientRect();
      var x = r.left + sx, y = r.top + sy, radius = Math.min(parseFloat(cs.borderTopLeftRadius) || 0, r.width / 2, r.height / 2);
      ctx.beginPath();
      if (ctx.roundRect) ctx.roundRect(x, y, r.width, r.height, radius); else ctx.rect(x, y, r.width, r.height);
      if (cs.backgroundColor !== "rgba(0, 0, 0, 0)") { ctx.fillStyle = cs.backgroundColor; ctx.fill(); }
      var bw = parseFloat(cs.borderTopWidth) || 0;
      if (bw > 0 && cs.borderTopStyle !== "none") { ctx.lineWidth = bw; ctx.strokeStyle = cs.borderTopColor; ctx.stroke(); }
      for (var n = el.firstChild; n; n = n.nextSibling) {
        if (n.nodeType !== 3 || !n.textContent.trim()) continue;
        var range = document.createRange();
        range.selectNodeContents(n);
        var rects = range.getClientRects();
        if (!rects.length) continue;
        ctx.font = cs.fontStyle + " " + cs.fontWeight + " " + cs.fontSize + " " + cs.fontFamily;
        ctx.fillStyle = cs.color;
        ctx.textBaseline = "top";
        ctx.fillText(n.textContent.trim().replace(/\s+/g, " "), rects[0].left + sx, rects[0].top + sy + 1, Math.max(rects[0].width, r.width));
      }
    }
    return canvas.toDataURL("image/png");
  }
  window.addEventListener("message", function (e) {
    if (e.source !== parent || !e.data || typeof e.data.type !== "string") return;
    var m = e.data;
    if (m.type === "norb-glow-add") {
      var el = find(m);
      if (!el || !m.pair) return;
      if (glows[m.name]) unpaint(glows[m.name].el);
      glows[m.name] = { el: el, pair: m.pair };
      pulse(m.name, false);
    } else if (m.type === "norb-glow-flash") {
      pulse(m.name, false);
    } else if (m.type === "norb-glow-boost") {
      pulse(m.name, true);
    } else if (m.type === "norb-glow-remove") {
      if (glows[m.name]) { unpaint(glows[m.name].el); delete glows[m.name]; }
    } else if (m.type === "norb-glow-clear") {
      for (var k in glows) unpaint(glows[k].el);
      glows = {};
    } else if (m.type === "norb-capture") {
      hover.style.display = "none";
      try { post({ type: "norb-capture-result", ok: true, dataUrl: drawPage() }); }
      catch (err) { post({ type: "norb-capture-result", ok: false, error: String(err && err.message || err) }); }
    }
  });
  post({ type: "norb-bridge-ready" });
})();`;

/** The design file with the bridge appended; the file's own markup is served as written. */
export function previewPage(html: string): string {
  const script = `<script data-norb-bridge="script">${BRIDGE}</script>`;
  const at = html.toLowerCase().lastIndexOf("</body>");
  return at >= 0 ? `${html.slice(0, at)}${script}${html.slice(at)}` : `${html}${script}`;
}

/** Served with the page: an opaque origin even outside a sandboxed frame, and no network reach. */
export const PREVIEW_HEADERS = {
  "Content-Security-Policy": "sandbox allow-scripts; connect-src 'none'; frame-src 'none'",
  "Cache-Control": "no-store",
};
