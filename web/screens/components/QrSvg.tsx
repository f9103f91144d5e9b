import { useMemo } from "react";
import { create as createQr } from "qrcode";

/** Modules of white around the symbol on every side. */
export const QR_QUIET_ZONE = 4;

/** The QR symbol of a text at error correction level M: its modules per side and one path of 1 x 1 squares. */
export function qrPicture(text: string): { modules: number; path: string } {
  const { modules } = createQr(text, { errorCorrectionLevel: "M" });
  const n = modules.size;
  const squares: string[] = [];
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) {
      if (modules.get(r, c)) squares.push(`M${c + QR_QUIET_ZONE} ${r + QR_QUIET_ZONE}h1v1h-1z`);
    }
  }
  return { modules: n, path: squares.join("") };
}

export interface QrSvgProps {
  text: string;
  /**
   * Width and height in pixels, at most: the picture takes the largest whole
   * number of pixels per module that fits, so every module is drawn the same.
   */
  size?: number;
  /** Accessible name of the picture. */
  label: string;
}

/** The side in pixels of a picture of `box` modules within `size`: whole pixels per module, one at least. */
export function qrPixels(box: number, size: number): number {
  return Math.max(1, Math.floor(size / box)) * box;
}

/** The QR picture of a text (PIX codes, the phone upload link, the customer display). */
export function QrSvg({ text, size = 240, label }: QrSvgProps) {
  const { modules, path } = useMemo(() => qrPicture(text), [text]);
  const box = modules + 2 * QR_QUIET_ZONE;
  const pixels = qrPixels(box, size);
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={pixels}
      height={pixels}
      viewBox={`0 0 ${box} ${box}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label={label}
    >
      <rect x={0} y={0} width={box} height={box} fill="#fff" />
      <path d={path} fill="#000" />
    </svg>
  );
}
