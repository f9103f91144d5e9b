import { afterEach, describe, expect, it } from "vitest";
import { kvGet, kvPut } from "./kv";
import { readBootHealth, recordBootStart, resetBootHealth } from "./bootHealth";
import { openTestDb, type NodeLocalDb } from "./testing/nodeLocalDb";

describe("boot health", () => {
  let db: NodeLocalDb;
  afterEach(() => db?.close());

  it.each([
    { stored: { version: "1.0.10", fails: 3 }, after: { version: "1.0.10", fails: 4 }, rollback: true },
    { stored: { version: "1.0.10", fails: 2 }, after: { version: "1.0.10", fails: 3 }, rollback: false },
    { stored: { version: "1.0.9", fails: 5 }, after: { version: "1.0.10", fails: 1 }, rollback: false },
    { stored: null, after: { version: "1.0.10", fails: 1 }, rollback: false },
  ])("start of 1.0.10 over $stored stores $after (rollback $rollback)", async ({ stored, after, rollback }) => {
    db = await openTestDb();
    if (stored) await kvPut(db, "boot_health", JSON.stringify(stored));
    expect(await recordBootStart(db, "1.0.10")).toBe(rollback);
    expect(JSON.parse((await kvGet(db, "boot_health"))!)).toEqual(after);
  });

  it.each(["não é json", "{}", '{"version":"1.0.10","fails":"3"}', '{"version":"1.0.10","fails":-1}', "null", ""])(
    "reads %j as no record, so the count starts again",
    async (text) => {
      db = await openTestDb();
      await kvPut(db, "boot_health", text);
      expect(await readBootHealth(db)).toBeNull();
      expect(await recordBootStart(db, "1.0.10")).toBe(false);
      expect(await readBootHealth(db)).toEqual({ version: "1.0.10", fails: 1 });
    },
  );

  it("counts four starts that never reached a session, then a reset starts over", async () => {
    db = await openTestDb();
    const wishes = [];
    for (let i = 0; i < 4; i += 1) wishes.push(await recordBootStart(db, "1.0.10"));
    expect(wishes).toEqual([false, false, false, true]);
    await resetBootHealth(db, "1.0.10");
    expect(await readBootHealth(db)).toEqual({ version: "1.0.10", fails: 0 });
    expect(await recordBootStart(db, "1.0.10")).toBe(false);
  });
});
