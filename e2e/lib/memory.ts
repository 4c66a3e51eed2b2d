// Memory of the program from outside: its processes and their proportional set size.
import { readdirSync, readFileSync } from "node:fs";

/** The process and its descendants, leaving out the Engine's tree (a Node runtime). */
export function programTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended while we looked
    }
  }
  const isEngine = (pid: number) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "node";
    } catch {
      return false;
    }
  };
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) {
    tree.push(...(children.get(tree[i]!) ?? []).filter((pid) => !isEngine(pid)));
  }
  return tree;
}

export function pssMiB(pids: number[]): number {
  let kiB = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kiB += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended
    }
  }
  return kiB / 1024;
}
