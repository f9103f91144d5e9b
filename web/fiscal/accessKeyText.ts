// The printed form of an NFC-e access key.

/**
 * Inserts a space after every run of four digits that another digit follows; any
 * other character starts the count again ("123456789" -> "1234 5678 9").
 */
export function spaceAccessKey(text: string): string {
  let out = "";
  let run = 0;
  for (const ch of text) {
    const digit = ch >= "0" && ch <= "9";
    if (digit && run === 4) {
      out += " ";
      run = 0;
    }
    out += ch;
    run = digit ? run + 1 : 0;
  }
  return out;
}
