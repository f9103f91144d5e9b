// The program's version comparison, as the page and the cloud's minimum version use it.

interface SplitVersion {
  release: string[];
  preRelease: string | null;
}

function split(version: string): SplitVersion {
  const [release, preRelease] = version.split("-", 3);
  return { release: release.split("."), preRelease: preRelease ?? null };
}

// An empty piece reads 0; a piece that is not a number reads NaN.
function piece(pieces: string[], index: number): number {
  const text = pieces[index];
  if (text === undefined || text === "") return 0;
  return /^\d+$/.test(text) ? Number(text) : Number.NaN;
}

/**
 * Negative when `a` is lower than `b`, zero when equal, positive when higher. For the
 * release numbers the answer is the difference of the first differing piece (NaN
 * when a piece is not a number, so "is a lower?" answers no); only the first three
 * pieces count. Equal releases: a pre-release is lower than none, two pre-releases
 * compare by character codes.
 */
export function compareVersions(a: string, b: string): number {
  const x = split(a);
  const y = split(b);
  for (let i = 0; i < 3; i += 1) {
    const difference = piece(x.release, i) - piece(y.release, i);
    if (difference !== 0) return difference;
  }
  if (x.preRelease === y.preRelease) return 0;
  if (y.preRelease === null) return -1;
  if (x.preRelease === null) return 1;
  return x.preRelease < y.preRelease ? -1 : 1;
}
