export type Log = (line: string) => void;

/** Writes tagged lines to standard output, where the host collects the stand-in's log. */
export function consoleLog(tag: string): Log {
  return (line) => {
    process.stdout.write(`[${tag}] ${line}\n`);
  };
}

export const silentLog: Log = () => {};
