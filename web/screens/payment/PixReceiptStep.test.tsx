// @vitest-environment jsdom
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { readOrphanCharges } from "../../payments/orphanCharges";
import { alertText, db, fakeCloud, pixKey, SALE_ID, show, setUpRouteTests, view } from "./testing/chargeRouteHarness";

setUpRouteTests();

describe("PIX receipt by camera or phone", () => {
  it("goes back to the list when there is no camera, and takes the receipt sent from the phone", async () => {
    const { cloud, peers } = fakeCloud();
    const { added, user } = show({ pixKey, pixReceipt: { modo: "sempre", acimaCents: 0 } }, peers);
    await user.keyboard("2{Enter}{Enter}");
    expect(view()).toBe("pixcomp");
    await user.keyboard("2");
    await waitFor(() => expect(alertText()).toBe("Câmera indisponível: anexe o arquivo ou use o celular"));
    expect(view()).toBe("pixcomp");
    await user.keyboard("3");
    await screen.findByRole("img", { name: "QR para enviar o comprovante pelo celular" });
    expect(cloud.calls).toContain(`link ${SALE_ID} id-1`);
    cloud.linkReceived = true;
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]).toMatchObject({ id: "id-1", pix: { receipt: { source: "celular" } } });
  });
});

describe("PIX receipt file", () => {
  it.each([
    [5_000_000, "image/png", null],
    [5_000_001, "image/png", "Arquivo de até 5 MB"],
    [10, "text/plain", "Envie uma imagem (PNG, JPG, WebP) ou PDF"],
  ])("takes %i bytes of %s (%s)", async (size, type, refusal) => {
    const { peers } = fakeCloud();
    const { added } = show({ pixKey, pixReceipt: { modo: "sempre", acimaCents: 0 } }, peers);
    const user = userEvent.setup({ applyAccept: false });
    await user.keyboard("2{Enter}{Enter}");
    expect(view()).toBe("pixcomp");
    const file = new File([new Uint8Array(size)], "comprovante", { type });
    await act(async () => {
      await user.upload(screen.getByLabelText("Arquivo do comprovante"), file);
    });
    if (refusal) {
      await waitFor(() => expect(alertText()).toBe(refusal));
      expect(added).toEqual([]);
      return;
    }
    await waitFor(() => expect(added).toHaveLength(1), { timeout: 20000 });
    expect(added[0].pix).toMatchObject({ receipt: { source: "anexo" }, status: "pendente_conferencia" });
    const events = db.raw.prepare("SELECT payload FROM outbox WHERE type = 'pix.comprovante'").all() as Array<{ payload: string }>;
    expect(JSON.parse(events[0].payload)).toMatchObject({ saleId: SALE_ID, paymentId: added[0].id, source: "anexo", mime: "image/png" });
    expect(await readOrphanCharges(db)).toEqual([]);
  });
});
