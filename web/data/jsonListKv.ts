// A kv value holding a JSON list of records, changed by single statements that join
// the batch of the change they belong to (no read before the write).
import { kvGet } from "./kv";
import type { LocalDb, Statement } from "./localDb";

/** The list a kv key holds; an absent, empty or unreadable value is the empty list. */
export async function readKvList<T>(db: LocalDb, key: string): Promise<T[]> {
  const text = await kvGet(db, key);
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

const LIST = "CASE WHEN json_valid(kv.value) AND json_type(kv.value) = 'array' THEN kv.value ELSE '[]' END";

/** Appends one record to the list at `key`. */
export function appendKvListStatement(key: string, record: object): Statement {
  const item = JSON.stringify(record);
  return {
    sql:
      "INSERT INTO kv (key, value) VALUES (?, json_array(json(?))) " +
      `ON CONFLICT(key) DO UPDATE SET value = json_insert(${LIST}, '$[#]', json(?))`,
    params: [key, item, item],
  };
}

/** Removes from the list at `key` every record whose `field` equals `value`. */
export function removeFromKvListStatement(key: string, field: string, value: string | number): Statement {
  return {
    sql:
      "UPDATE kv SET value = (SELECT json_group_array(json(e.value)) FROM json_each(" +
      LIST +
      ") AS e WHERE json_extract(e.value, ?) IS NOT ?) WHERE key = ?",
    params: ["$." + field, value, key],
  };
}
