// The registration step of the customer dialog: the form filled from the search
// text, and the PIN that confirms the registration.
import type { LocalDb } from "../data/localDb";
import { authorizeByPin } from "./operatorLogin";
import { isPinForm, verifyPin } from "./operatorPin";
import { operatorWithPinById } from "../data/operatorStore";
import type { Operator } from "../records/operators";
import { operatorCan } from "./permissions";
import type { SaleCustomer } from "./sale";
import { documentKind } from "./validators";
import { documentChars } from "../records/storedForms";
import type { Check } from "./result";

export const REGISTER_KEY = "clientes.cadastrar";

export interface RegistrationPrefill {
  name: string;
  document: string;
  phone: string;
}

const PHONE_LIKE = /^[\d\s()+.-]+$/;

/**
 * The form's first values from the search text: a valid CPF/CNPJ goes to the
 * document, a phone-like text to the phone, any other text to the name; with no
 * text, the document of the sale's document-only customer.
 */
export function registrationPrefill(searchText: string, saleCustomer: SaleCustomer | null | undefined): RegistrationPrefill {
  const t = searchText.trim();
  const empty = { name: "", document: "", phone: "" };
  if (t === "") {
    return saleCustomer && !saleCustomer.id && saleCustomer.document ? { ...empty, document: saleCustomer.document } : empty;
  }
  if (documentKind(t)) return { ...empty, document: documentChars(t) };
  if (PHONE_LIKE.test(t)) return { ...empty, phone: t };
  return { ...empty, name: t };
}

/**
 * The logged-in operator, when the PIN is their own and their row still grants
 * the registration; null otherwise. The PIN is checked against that operator's
 * own row only, so another operator sharing the PIN never signs in their place.
 */
export async function confirmOwnPin(db: LocalDb, operatorId: string, pin: string): Promise<Operator | null> {
  if (!isPinForm(pin)) return null;
  const found = await operatorWithPinById(db, operatorId);
  if (!found) return null;
  const { operator, pinHash } = found;
  if (!operatorCan(operator, REGISTER_KEY)) return null;
  return (await verifyPin(pin, pinHash)) ? operator : null;
}

export type RegistrationPinCheck = Check<{ authorizedBy: string | null }>;

/**
 * Checks the PIN that confirms a registration: the operator's own PIN when they
 * may register (no authoriser recorded), else the PIN of any operator who may.
 */
export async function checkRegistrationPin(db: LocalDb, operator: Operator, mayRegister: boolean, pin: string): Promise<RegistrationPinCheck> {
  if (mayRegister) {
    return (await confirmOwnPin(db, operator.id, pin)) ? { ok: true, authorizedBy: null } : { ok: false, error: "PIN errado: digite o seu PIN" };
  }
  const authoriser = await authorizeByPin(db, pin, REGISTER_KEY);
  return authoriser ? { ok: true, authorizedBy: authoriser.id } : { ok: false, error: "PIN inválido ou sem permissão para cadastrar cliente" };
}
