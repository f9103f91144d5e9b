// The sale screen's controller, one per mounted screen and free of React: its state
// and the operations on it (`SaleScreenState`), and the way from a code to a sale
// line — a reader's code is routed (`routeCode`), a product code registered
// (`registerCode`), the product's questions asked and its line added (`addProduct`),
// each one direct call. The screen subscribes to it and draws; its hooks (readers,
// keys, polls, payments, printing, the cash menu) take it.
import type { ScannedCode } from "../../devices/wedge";
import type { SaleCustomer } from "../../domain/sale";
import type { DialogAnswer } from "../components/dialogAction";
import { routeScannedCode } from "./codeRouting";
import { offerBenefits, pickCustomer } from "./customerPick";
import { addProduct, addSerialItem, checkStockThenAdd, lookUpPrice, registerCode } from "./productChain";
import type { Product } from "./SaleDialogs";
import { SaleScreenState } from "./saleScreenState";
import type { TypedCode } from "./typedCode";

export class SaleController extends SaleScreenState {
  /** Routes a code from any reader; it counts as on its way to the sale until its routing ends. */
  readonly routeCode = (code: ScannedCode, typed?: TypedCode): Promise<void> => this.codes.track(routeScannedCode(this, code, typed));

  /** Turns a product code into a sale line; answers the line it went to, or null. */
  readonly registerCode = (code: string, options?: { valid?: boolean; quantity?: number | null }): Promise<string | null> => registerCode(this, code, options);

  /** Adds a catalogue product; `quantity` null means none was given. Answers the line it went to. */
  readonly addProduct = (product: Product, quantity: number | null): Promise<string | null> => addProduct(this, product, quantity);

  /** Adds the line after the stock check; answers the line it went to, or null. */
  readonly checkStockThenAdd = (product: Product, quantity: number): Promise<string | null> => checkStockThenAdd(this, product, quantity);

  /** Adds one unit with its serial number; answers the line it went to, or null. */
  readonly addSerialItem = (product: Pick<Product, "id" | "name" | "unit" | "priceCents">, serial: string): string | null =>
    addSerialItem(this, product, serial);

  /** Shows a code's product and price in the price check. */
  readonly lookUpPrice = (code: string): Promise<void> => lookUpPrice(this, code);

  /** Puts a customer on the sale as picking it with F5 does: null, or the refusal's text. */
  readonly pickCustomer = (customer: SaleCustomer | null): DialogAnswer => pickCustomer(this, customer);

  /** Offers the customer's benefits (`menu`: the cash menu asks); answers whether a dialog opened. */
  readonly offerBenefits = (customerId: string, menu = false): Promise<boolean> => offerBenefits(this, customerId, menu);
}
