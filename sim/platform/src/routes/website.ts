import { type Ctx, type Reply, type Route } from "../../../shared/http";
import { isObj } from "../../../shared/validate";
import { clientIp, type Platform } from "../platform";

const USERNAME = /^[A-Za-z0-9._]{1,17}$/;

function esc(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string, status = 200, extraHead = ""): Reply {
  return {
    status,
    headers: {
      "Content-Security-Policy":
        "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'",
    },
    html: `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${esc(title)} · NORB</title>${extraHead}
<style>
body{font:15px/1.5 system-ui,sans-serif;background:#111318;color:#e8e8ec;display:flex;justify-content:center;padding:48px}
main{width:360px;background:#1b1e25;border-radius:12px;padding:28px}
h1{font-size:20px;margin:0 0 16px}label{display:block;margin:12px 0 4px;color:#a9abb8}
input,select{width:100%;box-sizing:border-box;padding:8px;border-radius:6px;border:1px solid #3a3e4a;background:#111318;color:inherit}
button,.button{display:inline-block;margin-top:18px;padding:9px 16px;border:0;border-radius:6px;background:#6d5efc;color:#fff;text-decoration:none;font-size:15px;cursor:pointer}
.error{color:#ff7a7a}.note{color:#8b8e9c;font-size:13px}a{color:#a99cff}
</style></head><body><main><h1>${esc(title)}</h1>${body}</main></body></html>`,
  };
}

function form(ctx: Ctx): Record<string, string> {
  const body = isObj(ctx.body) ? ctx.body : {};
  return Object.fromEntries(
    Object.entries(body).map(([k, v]) => [k, typeof v === "string" ? v : ""]),
  );
}

/** The sign-in website: plain pages that end by handing the app a one-time code. */
export function websiteRoutes(p: Platform): Route[] {
  const { state } = p;

  function signedIn(userId: string, name: string): Reply {
    const link = `norb://auth?code=${encodeURIComponent(state.issueCode(userId))}`;
    return page(
      "You are signed in",
      `<p>Signed in as <b>${esc(name)}</b>. NORB should open by itself.</p>
<a class="button" href="${esc(link)}">Open NORB</a>
<p class="note">If nothing happens, press the button. The link works once, for five minutes.</p>`,
      200,
      `<meta http-equiv="refresh" content="0;url=${esc(link)}">`,
    );
  }

  function loginForm(error = "", email = "", status = 200): Reply {
    const users = [...state.users.values()];
    const options = users
      .map((u) => `<option${u.email === email ? " selected" : ""}>${esc(u.email)}</option>`)
      .join("");
    return page(
      "Sign in to NORB",
      `${error ? `<p class="error">${esc(error)}</p>` : ""}
<form method="post" action="/login">
<label for="email">Account</label><select id="email" name="email">${options}</select>
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Sign in</button></form>
<p class="note">Stand-in sign-in: pick a seeded account; the password is set by SIM_USER_PASSWORD.
No account? <a href="/signup?from=app">Sign up</a>.</p>`,
      status,
    );
  }

  function signupForm(error = "", values: Record<string, string> = {}, status = 200): Reply {
    return page(
      "Create your NORB account",
      `${error ? `<p class="error">${esc(error)}</p>` : ""}
<form method="post" action="/signup">
<label for="email">Email</label><input id="email" name="email" type="email" value="${esc(values.email ?? "")}" required>
<label for="username">Username</label><input id="username" name="username" value="${esc(values.username ?? "")}" maxlength="17" required>
<label for="password">Password</label><input id="password" name="password" type="password" minlength="6" autocomplete="new-password" required>
<button type="submit">Sign up</button></form>
<p class="note">Already have an account? <a href="/login?from=app">Sign in</a>.</p>`,
      status,
    );
  }

  const info =
    (title: string, text: string): Route["handler"] =>
    () =>
      page(title, `<p>${esc(text)}</p><p><a href="/login?from=app">Sign in</a></p>`);

  return [
    { method: "GET", path: "/", handler: info("NORB", "The stand-in NORB website.") },
    { method: "GET", path: "/login", handler: () => loginForm() },
    {
      method: "POST",
      path: "/login",
      handler: (ctx) => {
        const f = form(ctx);
        const user = state.findUserByEmail(f.email ?? "");
        if (!user || !state.checkPassword(user, f.password ?? "")) {
          p.log(`failed sign-in from ${clientIp(ctx)}`);
          return loginForm("Wrong account or password.", f.email, 401);
        }
        return signedIn(user.id, user.username);
      },
    },
    { method: "GET", path: "/signup", handler: () => signupForm() },
    {
      method: "POST",
      path: "/signup",
      handler: (ctx) => {
        const f = form(ctx);
        const email = (f.email ?? "").trim();
        const username = (f.username ?? "").trim();
        const password = f.password ?? "";
        const fail = (msg: string, status = 400) => signupForm(msg, { email, username }, status);
        if (!/^[^\s@]+@[^\s@]+$/.test(email) || email.length > 254)
          return fail("Enter a valid email.");
        if (!USERNAME.test(username))
          return fail("Usernames use letters, digits, . and _ (at most 17).");
        if (password.length < 6) return fail("Passwords need at least 6 characters.");
        if (state.findUserByEmail(email)) return fail("That email already has an account.", 409);
        if (state.usernameTaken(username)) return fail("That username is taken.", 409);
        const user = state.createUser({ email, username, password });
        p.log(`new account ${username}`);
        return signedIn(user.id, username);
      },
    },
    {
      method: "GET",
      path: "/dashboard",
      handler: info("Dashboard", "Your projects and plan live here."),
    },
    {
      method: "GET",
      path: "/legal/consumer-terms",
      handler: info("Consumer Terms", "The terms of the stand-in service."),
    },
    {
      method: "GET",
      path: "/legal/acceptable-use",
      handler: info("Acceptable Use Policy", "Use the stand-in service for development and tests."),
    },
  ];
}
