import { useEffect } from "react";
import { mountMainLink } from "../engine/windowLink";
import { CenterPanel } from "./CenterPanel";
import { TitleBar } from "./TitleBar";

export function MainApp() {
  useEffect(() => mountMainLink(), []);
  return (
    <div className="app" data-testid="main-app">
      <TitleBar />
      <main className="app__body">
        <CenterPanel />
      </main>
    </div>
  );
}
