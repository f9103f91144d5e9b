import { describe, expect, it } from "vitest";

import { createIdGenerator, newId } from "./ids";

const ID_SHAPE = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** A random source answering the given bytes (repeated) for every id. */
function fixedRandom(bytes: number[]) {
  return (out: Uint8Array) => {
    out.set(bytes.slice(0, out.length));
    return out;
  };
}

function timeOf(id: string): number {
  return parseInt(id.replace(/-/g, "").slice(0, 12), 16);
}

function counterOf(id: string): number {
  return parseInt(id.replace(/-/g, "").slice(13, 16), 16);
}

describe("newId", () => {
  it("has the version-7 layout: time, version, counter, variant, random", () => {
    for (let i = 0; i < 200; i++) expect(newId()).toMatch(ID_SHAPE);
    const id = createIdGenerator({ random: fixedRandom(Array(16).fill(0xff)) })(0x0123456789ab);
    expect(id).toBe("01234567-89ab-7007-bfff-ffffffffffff");
  });

  it("reproduces the RFC 9562 UUIDv7 example with injected time and random bytes", () => {
    // Example: 017F22E2-79B0-7CC3-98C4-DC0C0C07398F, time 0x017F22E279B0, rand_a 0xCC3.
    // The first id of the millisecond seeds the counter with byte 6 AND 7 (= 3);
    // 3264 more ids in that millisecond bring it to 0xCC3.
    const vector = [0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x98, 0xc4, 0xdc, 0x0c, 0x0c, 0x07, 0x39, 0x8f];
    const make = createIdGenerator({ now: () => 0x017f22e279b0, random: fixedRandom(vector) });
    let id = "";
    for (let i = 0; i <= 0xcc3 - 3; i++) id = make();
    expect(id).toBe("017f22e2-79b0-7cc3-98c4-dc0c0c07398f");
  });

  it("counts up within one millisecond and seeds a new millisecond with 0-7", () => {
    for (const seed of [0x00, 0x05, 0xff, 0x7a]) {
      const make = createIdGenerator({ random: fixedRandom([0, 0, 0, 0, 0, 0, seed, 0, 0, 0, 0, 0, 0, 0, 0, 0]) });
      const first = make(1000);
      const second = make(1000);
      expect(counterOf(first)).toBe(seed & 7);
      expect(counterOf(second)).toBe(counterOf(first) + 1);
      expect(timeOf(second)).toBe(timeOf(first));
      expect(second > first).toBe(true);
      expect(counterOf(make(1001))).toBe(seed & 7);
    }
  });

  it("keeps the last time and counts up when asked for an earlier time", () => {
    const make = createIdGenerator();
    const later = make(5000);
    const earlier = make(4000);
    expect(timeOf(earlier)).toBe(5000);
    expect(counterOf(earlier)).toBe(counterOf(later) + 1);
  });

  it("takes the current time for an instant that is not a number, keeping the order", () => {
    const make = createIdGenerator({ now: () => 9000 });
    const first = make(8000);
    const odd = make(Number.NaN);
    const after = make(8500);
    expect(timeOf(odd)).toBe(9000);
    expect([first, odd, after]).toEqual([first, odd, after].sort());
  });

  it("sorts in creation order over 4096+ ids in one millisecond and a clock going back", () => {
    let clock = 1_700_000_000_000;
    const make = createIdGenerator({ now: () => clock });
    const ids: string[] = [];
    for (let i = 0; i < 10_000; i++) ids.push(make());
    clock -= 60_000;
    for (let i = 0; i < 100; i++) ids.push(make());
    clock += 120_000;
    for (let i = 0; i < 100; i++) ids.push(make());
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort()).toEqual(ids);
    // Wrapping the 12-bit counter moves the id's time one millisecond ahead of the clock.
    expect(timeOf(ids[9_999]) - 1_700_000_000_000).toBeGreaterThanOrEqual(2);
    expect(timeOf(ids[ids.length - 1])).toBe(clock);
  });
});
