// A contingency NFC-e issued inside the real host's page: its Web Crypto signs,
// its SQL service numbers and queues the documents, and what lands in the outbox
// passes the official schema (xmllint) and the signature verifier (xmlsec1).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { WebDriver } from "selenium-webdriver";
import { makeTestSigner, sampleProducts, sampleSale, schemaProblems, signatureVerifies, testKit, type TestSigner } from "../../web/fiscal/testing/nfceTestKit";
import { callShell, openSession, preparePage, startEnvironment, type Environment } from "./harness";

describe("contingency NFC-e in the real host", { timeout: 120000 }, () => {
  let environment: Environment;
  let driver: WebDriver | undefined;
  let signer: TestSigner;

  before(async () => {
    signer = await makeTestSigner();
    environment = await startEnvironment();
    driver = await openSession(environment);
    await preparePage(driver, environment);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    await environment?.stop();
    signer?.dispose();
  });

  it("two issues started together get numbers 57 and 58, each document valid and its signature verified", async () => {
    const products = [...sampleProducts].map(([id, tax]) => ({ id, ...tax }));
    const settled = await callShell(
      driver!,
      "issueContingencyTwice",
      JSON.stringify(testKit(signer, { environment: "homologacao" })),
      products,
      sampleSale(),
      Date.UTC(2025, 11, 15, 15, 0),
    );
    assert.equal(settled.ok, true, JSON.stringify(settled));
    const { numbers, next, xml } = (settled as { value: { numbers: number[]; next: string; xml: string[] } }).value;
    assert.deepEqual([...numbers].sort(), [57, 58]);
    assert.deepEqual(JSON.parse(next), { serie: 1, next: 59 });
    assert.equal(xml.length, 2);
    for (const document of xml) {
      assert.equal(await schemaProblems(signer, document), null);
      assert.equal(await signatureVerifies(signer, document), true);
    }
  });
});
