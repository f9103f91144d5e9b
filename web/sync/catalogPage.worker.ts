// Builds catalogue pages off the page's thread: each request carries a page's bytes,
// answered first with the page's head (its cursor, once parsed), then with the page
// built (`buildCatalogPage`) or why it could not be.
import { buildCatalogPageFromBytes, CatalogPageError } from "./catalogPageBuild";
import type { PageAnswer, PageRequest } from "./pageBuilder";

const scope = globalThis as unknown as {
  addEventListener(type: "message", listener: (event: MessageEvent<PageRequest>) => void): void;
  postMessage(answer: PageAnswer): void;
};

scope.addEventListener("message", ({ data: { id, body, instants } }) => {
  try {
    scope.postMessage({ id, page: buildCatalogPageFromBytes(body, instants, (head) => scope.postMessage({ id, head })) });
  } catch (error) {
    scope.postMessage({ id, error: error instanceof Error ? error.message : String(error), pageError: error instanceof CatalogPageError });
  }
});
