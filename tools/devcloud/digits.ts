// Deterministic pseudo-random numbers and check-digit helpers for the sample store.

/** A small seeded generator (mulberry32): the same seed gives the same store. */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function randomInt(rand: () => number, min: number, max: number): number {
  return min + Math.floor(rand() * (max - min + 1));
}

export function pick<T>(rand: () => number, items: readonly T[]): T {
  return items[Math.floor(rand() * items.length)];
}

/** GTIN check digit (EAN-8/12/13/14): weights 3 and 1 from the right. */
export function gtinCheckDigit(body: string): number {
  let sum = 0;
  for (let i = 0; i < body.length; i++) {
    const digit = body.charCodeAt(body.length - 1 - i) - 48;
    sum += digit * (i % 2 === 0 ? 3 : 1);
  }
  return (10 - (sum % 10)) % 10;
}

export function ean13(body12: string): string {
  return body12 + gtinCheckDigit(body12);
}

/** Luhn check digit, used for IMEI serial numbers. */
export function luhnCheckDigit(body: string): number {
  let sum = 0;
  for (let i = 0; i < body.length; i++) {
    let digit = body.charCodeAt(body.length - 1 - i) - 48;
    if (i % 2 === 0) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
  }
  return (10 - (sum % 10)) % 10;
}

function mod11Digit(digits: string, weights: number[]): number {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) sum += (digits.charCodeAt(i) - 48) * weights[i];
  const rest = sum % 11;
  return rest < 2 ? 0 : 11 - rest;
}

/** A valid CPF from its first nine digits. */
export function cpf(body9: string): string {
  const d1 = mod11Digit(body9, [10, 9, 8, 7, 6, 5, 4, 3, 2]);
  const d2 = mod11Digit(body9 + d1, [11, 10, 9, 8, 7, 6, 5, 4, 3, 2]);
  return body9 + d1 + d2;
}

/** A valid numeric CNPJ from its first twelve digits. */
export function cnpj(body12: string): string {
  const d1 = mod11Digit(body12, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  const d2 = mod11Digit(body12 + d1, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]);
  return body12 + d1 + d2;
}

/** Check digit of an NFC-e access key (43 digits, modulo 11 with weights 2-9 from the right). */
export function accessKeyCheckDigit(body43: string): number {
  let sum = 0;
  let weight = 2;
  for (let i = body43.length - 1; i >= 0; i--) {
    sum += (body43.charCodeAt(i) - 48) * weight;
    weight = weight === 9 ? 2 : weight + 1;
  }
  const rest = sum % 11;
  return rest < 2 ? 0 : 11 - rest;
}

export function padDigits(value: number, width: number): string {
  return String(value).padStart(width, "0");
}
