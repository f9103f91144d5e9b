// One catalogue page from the cloud's text to the JSON text of the statements that
// apply it. Parsing and building a page of thousands of products, and writing the
// batch's text, take tens of milliseconds: the register runs this in a worker
// (catalogPage.worker.ts), away from the keys, the scanner and the screens.
import { catalogPageStatements, catalogPageStatementsInSlices, type CatalogPage } from "../data/catalogPage";
import { statementsJson, type BatchStatement } from "../data/localDb";
import type { JsonPieces } from "../shell/textPieces";
import { readCatalogPage, type RefusedRecord } from "../records/catalogPage";
import { RecordError } from "../records/parse";

/** A page that cannot be applied: the required lists are missing, or it would repeat itself forever. */
export class CatalogPageError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CatalogPageError";
  }
}

export interface PageInstants {
  /** Before the page was requested (the stock list's instant). */
  requestedAt: number;
  /** After it arrived (`last_sync_at`). */
  receivedAt: number;
}

/** What the pull needs of a page to request the next one: known as soon as the page is parsed. */
export interface PageHead {
  cursor: string;
  hasMore: boolean;
}

/** A page built: its head, and its statements as JSON text in pieces (`statementsJson`). */
export interface BuiltPage extends PageHead {
  statementsJson: JsonPieces;
  /** Products written by the page. */
  products: number;
  /** Records of the page left out, each with its kind and id. */
  refused: RefusedRecord[];
  /** The products of the whole pull, when the cloud says (on a pull's first page). */
  total: number | null;
  /** The page carries the operator list: once it is applied, operators can log in. */
  operators: boolean;
}

/** The page of the text, each record read by its schema (`readCatalogPage`). */
function parsePage(text: string): CatalogPage {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new CatalogPageError("página do catálogo não é JSON");
  }
  try {
    return readCatalogPage(value);
  } catch (error) {
    if (error instanceof RecordError) throw new CatalogPageError(error.message);
    throw error;
  }
}

function built(page: CatalogPage, applied: { statements: readonly BatchStatement[]; products: number; refused: RefusedRecord[] }): BuiltPage {
  return {
    ...headOf(page),
    statementsJson: statementsJson(applied.statements),
    products: applied.products,
    refused: applied.refused,
    total: page.total ?? null,
    operators: Array.isArray(page.operators),
  };
}

const headOf = (page: CatalogPage): PageHead => ({ cursor: page.cursor, hasMore: page.hasMore === true });

/**
 * Builds the page in one go (in a worker, where nothing else waits for it); `onHead`
 * is told the page's head as soon as the page is parsed, before the build.
 */
export function buildCatalogPage(text: string, instants: PageInstants, onHead?: (head: PageHead) => void): BuiltPage {
  const page = parsePage(text);
  onHead?.(headOf(page));
  return built(page, catalogPageStatements(page, instants));
}

/** `buildCatalogPage` of the page's bytes as the cloud sent them (UTF-8). */
export function buildCatalogPageFromBytes(body: ArrayBuffer, instants: PageInstants, onHead?: (head: PageHead) => void): BuiltPage {
  return buildCatalogPage(new TextDecoder().decode(body), instants, onHead);
}

/**
 * The same, where no worker is at hand: the products are built a slice at a time with
 * `pause` awaited between slices, so the page's other work runs in between.
 */
export async function buildCatalogPageInSlices(
  text: string,
  instants: PageInstants,
  pause: () => Promise<void>,
  onHead?: (head: PageHead) => void,
): Promise<BuiltPage> {
  const page = parsePage(text);
  onHead?.(headOf(page));
  const applied = await catalogPageStatementsInSlices(page, instants, pause);
  await pause();
  return built(page, applied);
}
