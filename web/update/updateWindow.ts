// When an offered program update may be installed: the update time window and the
// state of the register.

/** Local times of day, "HH:MM"; the window may wrap past midnight. */
export interface UpdateTimeWindow {
  inicio: string;
  fim: string;
}

export const DEFAULT_UPDATE_WINDOW: UpdateTimeWindow = Object.freeze({ inicio: "02:00", fim: "05:00" });

const TIME_OF_DAY = /^([01]\d|2[0-3]):[0-5]\d$/;

function isTimeOfDay(value: unknown): value is string {
  return typeof value === "string" && TIME_OF_DAY.test(value);
}

/** The window of setting `pdv.atualizacao`; anything not wholly valid gives the default window. */
export function parseUpdateWindow(value: unknown): UpdateTimeWindow {
  if (value !== null && typeof value === "object") {
    const { inicio, fim } = value as { inicio?: unknown; fim?: unknown };
    if (isTimeOfDay(inicio) && isTimeOfDay(fim)) return { inicio, fim };
  }
  return { ...DEFAULT_UPDATE_WINDOW };
}

function minutes(time: string): number {
  return Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));
}

/** Whether the local time of `instant` (seconds ignored) lies in [inicio, fim); a window with inicio = fim is empty. */
export function insideUpdateWindow(window: UpdateTimeWindow, instant: Date | number): boolean {
  const at = typeof instant === "number" ? new Date(instant) : instant;
  const m = at.getHours() * 60 + at.getMinutes();
  const s = minutes(window.inicio);
  const e = minutes(window.fim);
  if (s < e) return s <= m && m < e;
  if (s > e) return m >= s || m < e;
  return false;
}

export interface InstallConditions {
  now: Date | number;
  window: UpdateTimeWindow;
  cashOpen: boolean;
  /** The sale in progress has at least one active line. */
  saleInProgress: boolean;
}

/** Never during a sale; at any time while the cash is closed; with the cash open only inside the window. */
export function canInstallUpdate({ now, window, cashOpen, saleInProgress }: InstallConditions): boolean {
  if (saleInProgress) return false;
  if (!cashOpen) return true;
  return insideUpdateWindow(window, now);
}
