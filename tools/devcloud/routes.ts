// The route table: every endpoint of the register's API, the phone receipt page and
// the control endpoints that tests and end-to-end runs use to script the cloud.
import type { PosMethod } from "../../web/records/cloudRecords";
import type { CloudState, Terminal } from "./state";
import { CatalogFeed } from "./catalogFeed";
import { bodyObject, errorAnswer, html, isPositiveInteger, json, noContent, type DevRequest, type DevResponse } from "./exchange";
import { ComandaRefusal, checkNumero, withTotal } from "./sharedComandas";
import { control } from "./control";

export interface Route {
  method: "GET" | "POST";
  path: string | RegExp;
  /** True when the route needs a paired register's bearer token. */
  auth: boolean;
  handle(cloud: CloudState, request: DevRequest, terminal: Terminal): DevResponse | Promise<DevResponse>;
}

export function routeMatches(route: Route, path: string): boolean {
  return typeof route.path === "string" ? route.path === path : route.path.test(path);
}

const api = (name: string) => "/api/pdv/v1/" + name;

async function catalogPage(cloud: CloudState, request: DevRequest, terminal: Terminal): Promise<DevResponse> {
  const since = CatalogFeed.parseCursor(request.query.get("since") ?? "");
  if (since === null) return errorAnswer(400, "bad-cursor");
  if (since !== 0 && cloud.catalogHold) await cloud.catalogHold;
  const page = cloud.catalog.page(since, cloud.pageSize);
  const store = cloud.store;
  const body: Record<string, unknown> = { products: page.products, categories: store.categories, cursor: page.cursor, hasMore: page.hasMore };
  if (since === 0 && page.hasMore) {
    // A full pull of a large catalogue tells its size and brings the operators at once,
    // so a register just paired shows its progress and can log in while the rest arrives.
    Object.assign(body, {
      total: cloud.catalog.size,
      operators: store.operators,
      settings: { store: store.storeSettings, terminal: terminal.settings },
      store: store.store,
    });
  }
  if (!page.hasMore) {
    // The complete reference lists travel with the last page of every pull.
    Object.assign(body, {
      operators: store.operators,
      settings: { store: store.storeSettings, terminal: terminal.settings },
      pixKeys: store.pixKeys,
      store: store.store,
      fiscal: store.fiscal,
      pixGateway: store.pixGateway,
      pos: store.pos,
      contingencia: store.contingencia,
      ...(store.ultimoNumeroContingencia !== null ? { ultimoNumeroContingencia: store.ultimoNumeroContingencia } : {}),
      customers: store.customers,
      promotions: store.promotions,
      comunicados: store.comunicados,
      serials: store.serials,
      vouchers: store.vouchers,
      minAppVersion: store.minAppVersion,
    });
  }
  if (page.hasMore) return json(200, body);
  // The stock list of a large catalogue is a hundred thousand entries: its text is kept
  // between pulls instead of being built again for every register.
  const text = JSON.stringify(body);
  return { status: 200, headers: { "content-type": "application/json; charset=utf-8" }, body: `${text.slice(0, -1)},"stock":${cloud.stockListText()}}` };
}

function pairRoute(cloud: CloudState, request: DevRequest): DevResponse {
  const code = bodyObject(request)?.code;
  if (typeof code !== "string" || code.trim() === "") return errorAnswer(400, "invalid-code");
  const outcome = cloud.pair(code);
  if ("error" in outcome) return errorAnswer(outcome.status, outcome.error);
  const { terminal, token } = outcome;
  return json(200, { deviceToken: token, terminalId: terminal.id, name: terminal.name, tenantId: "tenant-exemplo", storeId: "loja-exemplo" });
}

function eventsRoute(cloud: CloudState, request: DevRequest, terminal: Terminal): DevResponse {
  const events = bodyObject(request)?.events;
  if (!Array.isArray(events)) return errorAnswer(400, "eventos-invalidos");
  return json(200, cloud.events.receive(events, terminal.id));
}

/** The updater's own request (same path as the page's offer query): its user agent, asking for JSON. */
function fromUpdater(request: DevRequest): boolean {
  return (request.headers["user-agent"] ?? "").startsWith("VaruPDV-atualizador/");
}

const PACKAGE_PATH = "/api/pdv/v1/update/pacote";

/** The release document of the updater: the package's address and its signature (Base64 of the .minisig text). */
function wantedRelease(cloud: CloudState, request: DevRequest): CloudState["release"] {
  return request.headers["x-varu-rollback"] === "1" && cloud.rollbackRelease ? cloud.rollbackRelease : cloud.release;
}

function releaseDocument(cloud: CloudState, request: DevRequest, current: string): DevResponse {
  const release = wantedRelease(cloud, request);
  if (!release || release.version === current) return noContent();
  const base = `http://${request.headers.host ?? "127.0.0.1"}`;
  const entry = {
    url: base + PACKAGE_PATH + "?versao=" + encodeURIComponent(release.version),
    signature: Buffer.from(release.signature, "utf8").toString("base64"),
  };
  return json(200, {
    version: release.version,
    date: new Date(cloud.clock()).toISOString(),
    notes: "",
    platforms: { [release.platform ?? "linux-x86_64"]: entry },
  });
}

function packageRoute(cloud: CloudState, request: DevRequest): DevResponse {
  const release = [cloud.release, cloud.rollbackRelease].find((r) => r && request.query.get("versao") === r.version);
  if (!release) return errorAnswer(404, "pacote-nao-encontrado");
  return { status: 200, headers: { "content-type": "application/octet-stream" }, body: "", bytes: release.package };
}

function updateRoute(cloud: CloudState, request: DevRequest): DevResponse {
  const current = request.query.get("current");
  if (!current) return errorAnswer(400, "current-ausente");
  if (fromUpdater(request)) return releaseDocument(cloud, request, current);
  if (request.query.get("rollback") === "1" && cloud.rollbackOffer) return json(200, { version: cloud.rollbackOffer.version, downgrade: true });
  const offer = cloud.updateOffer;
  if (!offer || offer.version === current) return noContent();
  return json(200, { version: offer.version, downgrade: offer.downgrade === true });
}

/** One document per sale, named by `saleId` (or the sale's own id); a scripted delay holds the answer, not the issue. */
async function nfceRoute(cloud: CloudState, request: DevRequest): Promise<DevResponse> {
  const body = bodyObject(request);
  const sale = body?.sale as { id?: unknown } | undefined;
  const saleId = typeof body?.saleId === "string" ? body.saleId : sale && typeof sale === "object" ? sale.id : undefined;
  if (typeof saleId !== "string" || saleId === "") return errorAnswer(422, "venda-invalida");
  const result = cloud.nfce.issue(saleId);
  const delayMs = cloud.nfce.script.delayMs ?? 0;
  if (delayMs > 0) await new Promise((resolve) => setTimeout(resolve, delayMs));
  return json(200, result);
}

function pixPost(cloud: CloudState, request: DevRequest): DevResponse {
  const body = bodyObject(request) ?? {};
  if ("cancel" in body) {
    const charge = typeof body.cancel === "string" ? cloud.charges.cancelPix(body.cancel) : null;
    return charge ? json(200, charge) : errorAnswer(404, "cobranca-nao-encontrada");
  }
  if (typeof body.saleId !== "string" || !isPositiveInteger(body.amountCents)) return errorAnswer(422, "dados-invalidos");
  return json(200, cloud.charges.createPix(body.saleId, body.amountCents, typeof body.requestKey === "string" ? body.requestKey : null));
}

function pixGet(cloud: CloudState, request: DevRequest): DevResponse {
  const charge = cloud.charges.pollPix(request.query.get("id") ?? "");
  return charge ? json(200, charge) : errorAnswer(404, "cobranca-nao-encontrada");
}

function posPost(cloud: CloudState, request: DevRequest): DevResponse {
  const body = bodyObject(request) ?? {};
  if ("cancel" in body) {
    const outcome = typeof body.cancel === "string" ? cloud.charges.cancelPos(body.cancel) : null;
    return outcome ? json(200, outcome) : errorAnswer(404, "cobranca-nao-encontrada");
  }
  const { requestKey, saleId, method, amountCents } = body;
  const installments = body.installments ?? 1;
  if (
    typeof requestKey !== "string" ||
    requestKey === "" ||
    typeof saleId !== "string" ||
    !["debito", "credito", "pix"].includes(method as string) ||
    !isPositiveInteger(amountCents) ||
    !isPositiveInteger(installments)
  ) {
    return errorAnswer(422, "dados-invalidos");
  }
  return json(200, cloud.charges.createPos({ requestKey, saleId, method: method as PosMethod, amountCents, installments }));
}

function posGet(cloud: CloudState, request: DevRequest): DevResponse {
  const charge = cloud.charges.pollPos(request.query.get("id") ?? "");
  return charge ? json(200, charge) : errorAnswer(404, "cobranca-nao-encontrada");
}

function comprovantePost(cloud: CloudState, request: DevRequest): DevResponse {
  const body = bodyObject(request) ?? {};
  if (typeof body.saleId !== "string" || typeof body.paymentId !== "string") return errorAnswer(422, "dados-invalidos");
  const { id, url, expiresAt } = cloud.charges.createLink(cloud.publicUrl, body.saleId, body.paymentId);
  return json(200, { id, url, expiresAt });
}

function comprovanteGet(cloud: CloudState, request: DevRequest): DevResponse {
  const link = cloud.charges.links.get(request.query.get("id") ?? "");
  return link ? json(200, { received: link.received, expiresAt: link.expiresAt }) : errorAnswer(404, "link-nao-encontrado");
}

/** The page the customer's phone opens from the receipt-link QR code. */
function phonePage(cloud: CloudState, request: DevRequest): DevResponse {
  const id = request.path.slice("/comprovante/".length);
  const link = cloud.charges.links.get(id);
  if (!link || link.expiresAt < cloud.clock()) return html(404, "<!doctype html><title>Link vencido</title><p>Este link não vale mais.</p>");
  if (request.method === "POST") {
    link.received = true;
    return html(200, "<!doctype html><title>Comprovante</title><p>Comprovante recebido. Pode fechar esta página.</p>");
  }
  return html(
    200,
    `<!doctype html><meta name="viewport" content="width=device-width"><title>Comprovante do PIX</title><form method="post" enctype="multipart/form-data"><p>Envie a foto do comprovante do PIX.</p><input type="file" name="foto" accept="image/*" capture="environment"><button>Enviar</button></form>`,
  );
}

function trocaRoute(cloud: CloudState, request: DevRequest): DevResponse {
  const number = (request.query.get("venda") ?? "").trim().toLowerCase();
  if (number === "") return errorAnswer(400, "venda-ausente");
  const vendas = [...cloud.sales.values()]
    .filter((sale) => typeof sale.id === "string" && sale.id.startsWith(number))
    .sort((a, b) => Number(b.completedAt ?? 0) - Number(a.completedAt ?? 0))
    .slice(0, 10)
    .map((sale) => ({ sale, returns: cloud.returnsBySale.get(sale.id as string) ?? [] }));
  return vendas.length === 0 ? errorAnswer(404, "venda-nao-encontrada") : json(200, { vendas });
}

function comandasGet(cloud: CloudState, request: DevRequest): DevResponse {
  const numero = request.query.get("numero");
  if (numero === null) return json(200, { comandas: cloud.comandas.list() });
  const comanda = /^\d{1,4}$/.test(numero) ? cloud.comandas.get(Number(numero)) : undefined;
  return comanda ? json(200, { comanda: withTotal(comanda) }) : errorAnswer(404, "comanda-livre");
}

function comandasPost(cloud: CloudState, request: DevRequest): DevResponse {
  const body = bodyObject(request) ?? {};
  const operatorId = typeof body.operatorId === "string" ? body.operatorId : null;
  const comandas = cloud.comandas;
  try {
    switch (body.acao) {
      case "lancar":
        return json(200, { comanda: withTotal(comandas.add(checkNumero(body.numero), body.lines, operatorId, true)) });
      case "devolver":
        return json(200, { comanda: withTotal(comandas.add(checkNumero(body.numero), body.lines, operatorId, false)) });
      case "pegar":
        return json(200, { comanda: withTotal(comandas.take(checkNumero(body.numero), body.requestId)) });
      case "transferir": {
        const { origem, destino } = comandas.transfer(checkNumero(body.de), checkNumero(body.para), body.lineIds, operatorId);
        return json(200, { origem: origem && withTotal(origem), destino: withTotal(destino) });
      }
      case "pedidos":
        return json(200, { pedidos: comandas.takeOrders(body.setores) });
      case "reimprimir":
        comandas.reprint(body.ids);
        return json(200, { ok: true });
      default:
        return errorAnswer(400, "acao-desconhecida");
    }
  } catch (error) {
    if (error instanceof ComandaRefusal) return errorAnswer(error.status, error.message);
    throw error;
  }
}

function etiquetasPost(cloud: CloudState, request: DevRequest): DevResponse {
  const body = bodyObject(request) ?? {};
  if (body.acao === "pegar") {
    const waiting = cloud.labelJobs.filter((job) => !job.taken);
    for (const job of waiting) job.taken = true;
    return json(200, { trabalhos: waiting.map(({ id, itens, total }) => ({ id, itens, total })) });
  }
  if (body.acao === "reimprimir") {
    const ids = new Set(Array.isArray(body.ids) ? body.ids : []);
    for (const job of cloud.labelJobs) if (ids.has(job.id)) job.taken = false;
    return json(200, { ok: true });
  }
  return errorAnswer(400, "acao-desconhecida");
}

export const routes: Route[] = [
  { method: "POST", path: api("pair"), auth: false, handle: pairRoute },
  { method: "GET", path: api("catalog"), auth: true, handle: catalogPage },
  { method: "POST", path: api("events"), auth: true, handle: eventsRoute },
  { method: "GET", path: api("update"), auth: true, handle: updateRoute },
  { method: "GET", path: PACKAGE_PATH, auth: true, handle: packageRoute },
  { method: "POST", path: api("nfce"), auth: true, handle: nfceRoute },
  { method: "POST", path: api("pix"), auth: true, handle: pixPost },
  { method: "GET", path: api("pix"), auth: true, handle: pixGet },
  { method: "POST", path: api("pos"), auth: true, handle: posPost },
  { method: "GET", path: api("pos"), auth: true, handle: posGet },
  { method: "POST", path: api("comprovante"), auth: true, handle: comprovantePost },
  { method: "GET", path: api("comprovante"), auth: true, handle: comprovanteGet },
  { method: "GET", path: api("troca"), auth: true, handle: trocaRoute },
  { method: "GET", path: api("comandas"), auth: true, handle: comandasGet },
  { method: "POST", path: api("comandas"), auth: true, handle: comandasPost },
  { method: "POST", path: api("etiquetas"), auth: true, handle: etiquetasPost },
  { method: "GET", path: /^\/comprovante\/[\w-]+$/, auth: false, handle: phonePage },
  { method: "POST", path: /^\/comprovante\/[\w-]+$/, auth: false, handle: phonePage },
  { method: "GET", path: "/__devcloud/state", auth: false, handle: control.state },
  { method: "GET", path: "/__devcloud/requests", auth: false, handle: control.requests },
  { method: "GET", path: "/__devcloud/events", auth: false, handle: control.events },
  { method: "GET", path: "/__devcloud/catalog", auth: false, handle: control.catalog },
  { method: "POST", path: "/__devcloud/control", auth: false, handle: control.command },
];
