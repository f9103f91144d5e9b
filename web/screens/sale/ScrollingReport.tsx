// A report as on paper, in a box of its own that scrolls by the keys: the arrows by
// a line, PageUp/PageDown and Space by a page, Home/End to either end.
import type { KeyboardEvent } from "react";

/** How far a key moves the box, given one line's and one page's height; null for other keys. */
export function reportScroll(key: string, shift: boolean, line: number, page: number, current: number, end: number): number | null {
  switch (key) {
    case "ArrowDown":
      return current + line;
    case "ArrowUp":
      return current - line;
    case "PageDown":
      return current + page;
    case "PageUp":
      return current - page;
    case " ":
      return shift ? current - page : current + page;
    case "Home":
      return 0;
    case "End":
      return end;
    default:
      return null;
  }
}

export function ScrollingReport({ label, text }: { label: string; text: string }) {
  function onKeyDown(event: KeyboardEvent<HTMLPreElement>) {
    const box = event.currentTarget;
    const line = parseFloat(getComputedStyle(box).lineHeight) || 20;
    const page = Math.max(line, box.clientHeight - line);
    const end = box.scrollHeight - box.clientHeight;
    const target = reportScroll(event.key, event.shiftKey, line, page, box.scrollTop, end);
    if (target === null) return;
    event.preventDefault();
    box.scrollTop = Math.min(Math.max(0, target), Math.max(0, end));
  }
  return (
    <>
      <pre className="report" aria-label={label} tabIndex={0} onKeyDown={onKeyDown}>
        {text}
      </pre>
      <p className="hint">
        <kbd>↑</kbd> <kbd>↓</kbd> <kbd>PgUp</kbd> <kbd>PgDn</kbd> <kbd>Home</kbd> <kbd>End</kbd> rolam o relatório
      </p>
    </>
  );
}
