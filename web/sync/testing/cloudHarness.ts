// Test set-up for the cloud client: a migrated test database and the development
// cloud, reached in-process or over real HTTP on 127.0.0.1.
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { DevCloud, devCloudFetch, startDevCloudServer, type DevCloudOptions } from "../../../tools/devcloud";
import type { CloudContext } from "../apiFetch";
import { pairTerminal } from "../pairing";

export type Transport = "in-process" | "http";

export const PAIRING_CODE = "ABCD-2345";

export interface Harness {
  cloud: DevCloud;
  db: NodeLocalDb;
  context: CloudContext;
  /** The base address the register pairs with. */
  baseUrl: string;
  close(): Promise<void>;
}

/** A small store whose PIN hashes are cheap to make. */
export function testCloud(options: DevCloudOptions = {}): DevCloud {
  return new DevCloud({ products: 50, pinIterations: 1000, pairingCode: PAIRING_CODE, ...options });
}

export async function harness(transport: Transport, options: DevCloudOptions = {}): Promise<Harness> {
  const cloud = testCloud(options);
  const db = await openTestDb();
  if (transport === "in-process") {
    return { cloud, db, context: { db, fetch: devCloudFetch(cloud) }, baseUrl: "https://cloud.test", close: async () => db.close() };
  }
  const running = await startDevCloudServer(cloud);
  return {
    cloud,
    db,
    context: { db, fetch: (input, init) => fetch(input, init) },
    baseUrl: running.url,
    close: async () => {
      db.close();
      await running.close();
    },
  };
}

/** A harness whose register is already paired. */
export async function pairedHarness(transport: Transport, options: DevCloudOptions = {}): Promise<Harness> {
  const h = await harness(transport, options);
  await pairTerminal({ ...h.context, serverUrl: h.baseUrl, code: PAIRING_CODE });
  return h;
}

export async function kvRows(db: NodeLocalDb): Promise<Record<string, string>> {
  const rows = await db.select<{ key: string; value: string }>("SELECT key, value FROM kv ORDER BY key");
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}
