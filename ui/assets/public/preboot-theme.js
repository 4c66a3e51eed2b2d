// Runs before the UI's code so that the first frame already has the chosen
// theme's colours. A file, not an inline script: the content policy allows
// only the app's own scripts.
(function () {
  var theme = "system";
  try {
    theme = window.localStorage.getItem("norb_theme") || "system";
  } catch (e) {
    // unreadable storage: the default
  }
  if (theme !== "light" && theme !== "dark") {
    var light = false;
    try {
      light = window.matchMedia("(prefers-color-scheme: light)").matches;
    } catch (e) {
      // no media queries: dark
    }
    theme = light ? "light" : "dark";
  }
  var root = document.documentElement;
  root.setAttribute("data-theme", theme);
  root.style.background = theme === "light" ? "#ffffff" : "#08080C";
  // The start-up splash in the page is the main window's; the other windows draw their own.
  if (/^#(versions|testlive)\b/.test(window.location.hash))
    root.setAttribute("data-window", "secondary");
})();
