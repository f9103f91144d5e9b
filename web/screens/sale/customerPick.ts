// Putting a customer on the sale, whether picked in the customer dialog or read from a
// loyalty card: "Cliente: …", and the customer's benefits offered when there are any.
import { listHeldSales } from "../../domain/heldSales";
import { customerLabel } from "../../domain/benefits";
import { customerBenefitsOffer } from "../../domain/customerBenefitsOffer";
import { saleErrorText } from "../../domain/messages";
import type { SaleCustomer } from "../../domain/sale";
import { withSaleCustomer } from "../../domain/saleCustomer";
import { errorText } from "../../shell/errorText";
import type { DialogAnswer } from "../components/dialogAction";
import type { SaleScreenState } from "./saleScreenState";

/**
 * Opens the benefits picker for the customer when there is something to offer
 * (`menu`: the cash menu asks, so a loyalty programme opens it even empty).
 * Answers whether it opened.
 */
export async function offerBenefits(screen: SaleScreenState, customerId: string, menu = false): Promise<boolean> {
  const current = screen.sale;
  if (!current || current.beneficio != null || current.fidelidade?.resgate != null) return false;
  const fidelidade = screen.session.fidelidade ?? null;
  const held = await listHeldSales(screen.db);
  const offer = await customerBenefitsOffer(
    screen.db,
    customerId,
    fidelidade,
    current,
    screen.devices.now().getTime(),
    held.map((h) => h.sale),
  );
  if (!offer) return false;
  if (offer.benefits.length === 0 && !(menu && fidelidade)) return false;
  // Another dialog opened meanwhile keeps its place.
  if (screen.dialog !== null) return false;
  screen.openDialog({ kind: "beneficio", nome: offer.customer.name, benefits: offer.benefits, saldo: offer.balanceText });
  return true;
}

/** Puts the customer on the sale (null takes it off): null, or the refusal's text. */
export function pickCustomer(screen: SaleScreenState, customer: SaleCustomer | null): DialogAnswer {
  const current = screen.sale;
  if (!current) return saleErrorText("venda-vazia");
  const answer = withSaleCustomer(current, customer);
  if (!answer.ok) return answer.motivo;
  if (!screen.updateSale(() => answer.sale)) return null;
  screen.closeDialog();
  screen.say(customer ? "Cliente: " + customerLabel(customer) : "Cliente tirado da venda");
  screen.focusCodeField();
  if (customer?.id) void offerBenefits(screen, customer.id).catch((error: unknown) => screen.say(errorText(error), "erro"));
  return null;
}
