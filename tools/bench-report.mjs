// The benchmark run's report: reads the figures the benches appended as JSON lines, prints one
// table (figure, baseline from the same run, ratio, target, met) and writes them as JSON.
// Usage: node tools/bench-report.mjs <figures.jsonl> <report.json>
import { existsSync, readFileSync, writeFileSync } from "node:fs";

const [figuresPath, reportPath] = process.argv.slice(2);
if (!figuresPath || !reportPath) {
  console.error("usage: node tools/bench-report.mjs <figures.jsonl> <report.json>");
  process.exit(2);
}

const figures = [];
const lines = existsSync(figuresPath) ? readFileSync(figuresPath, "utf8").split("\n") : [];
for (const [index, line] of lines.entries()) {
  if (line.trim() === "") continue;
  try {
    const figure = JSON.parse(line);
    if (typeof figure.name !== "string" || typeof figure.value !== "number") throw new Error("no name or value");
    figures.push({
      name: figure.name,
      value: figure.value,
      unit: figure.unit ?? "",
      baseline: figure.baseline ?? null,
      ratio: figure.ratio ?? null,
      target: figure.target == null ? null : String(figure.target),
      met: figure.met ?? null,
    });
  } catch (error) {
    console.error(`${figuresPath}:${index + 1}: skipped, not a figure (${error.message})`);
  }
}

// Enough digits to compare, whatever the scale.
const number = (value) => {
  if (value === null || !Number.isFinite(value)) return "";
  const magnitude = Math.abs(value);
  return value.toFixed(magnitude >= 1000 ? 0 : magnitude >= 10 ? 1 : 2);
};
const withUnit = (value, unit) => (value === null ? "" : `${number(value)} ${unit}`.trim());

const header = ["figure", "value", "baseline", "ratio", "target", "met"];
const rows = figures.map((f) => [
  f.name,
  withUnit(f.value, f.unit),
  withUnit(f.baseline, f.unit),
  f.ratio === null ? "" : number(f.ratio),
  f.target ?? "",
  f.met === null ? "" : f.met ? "met" : "not met",
]);
const widths = header.map((title, column) => Math.max(title.length, ...rows.map((row) => row[column].length)));
// Names left, figures right, words left.
const align = ["left", "right", "right", "right", "left", "left"];
const format = (row) =>
  row
    .map((cell, column) => (align[column] === "left" ? cell.padEnd(widths[column]) : cell.padStart(widths[column])))
    .join("  ")
    .trimEnd();

console.log(format(header));
console.log(widths.map((width) => "-".repeat(width)).join("  "));
for (const row of rows) console.log(format(row));
const judged = figures.filter((f) => f.met !== null);
console.log(
  `${figures.length} figures; ${judged.filter((f) => f.met).length} of ${judged.length} targets met`,
);

writeFileSync(reportPath, `${JSON.stringify({ figures }, null, 2)}\n`);
console.log(`written to ${reportPath}`);
