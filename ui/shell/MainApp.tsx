import { TitleBar } from "./TitleBar";

export function MainApp() {
  return (
    <div className="app" data-testid="main-app">
      <TitleBar />
      <main className="app__body" />
    </div>
  );
}
