import { describe, expect, it } from "vitest";
import { syncOfflineText, syncSuccessText } from "./syncStatus";

const rejected = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `e${i}`, error: "inválido" }));

describe("synchronisation status", () => {
  it.each([
    [{ sent: 3, rejected: [], pending: 0 }, 120, "Sincronizado: 3 evento(s) enviados, 120 produto(s) atualizados"],
    [{ sent: 0, rejected: [], pending: 0 }, 0, "Sincronizado: 0 evento(s) enviados, 0 produto(s) atualizados"],
    [{ sent: 5, rejected: rejected(2), pending: 0 }, 0, "Sincronizado: 5 evento(s) enviados, 0 produto(s) atualizados · 2 recusado(s) pelo servidor"],
    [{ sent: 100, rejected: [], pending: 40 }, 7, "Sincronizado: 100 evento(s) enviados, 7 produto(s) atualizados · 40 evento(s) aguardando envio"],
    [{ sent: 1, rejected: rejected(1), pending: 2 }, 0, "Sincronizado: 1 evento(s) enviados, 0 produto(s) atualizados · 1 recusado(s) pelo servidor · 2 evento(s) aguardando envio"],
  ])("after a push of %j and %i products: %s", (push, products, text) => {
    expect(syncSuccessText(push, products)).toBe(text);
  });

  it.each([
    [0, "Sem conexão com o servidor; usando dados locais · 0 evento(s) aguardando envio"],
    [12, "Sem conexão com o servidor; usando dados locais · 12 evento(s) aguardando envio"],
  ])("offline with %i unsent events: %s", (unsent, text) => {
    expect(syncOfflineText(unsent)).toBe(text);
  });
});
