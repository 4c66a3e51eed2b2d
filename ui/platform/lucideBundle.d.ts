// The icon package's single-file build: the same exports as its main entry, loaded apart from
// the few icons the first bundle imports one by one.
declare module "lucide-react/dist/cjs/lucide-react.js" {
  export * from "lucide-react";
}
