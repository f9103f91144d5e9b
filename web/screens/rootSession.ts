// What the root of the window `main` and the sale screen share: the session state
// the root reads, and what the root hands to the sale screen. Kept apart from both so
// neither imports the other.
import type { LocalDb } from "../data/localDb";
import type { CashSessionState } from "../domain/cash";
import type { Operator } from "../records/operators";
import type { UpdateOffer } from "../records/cloudRecords";
import type { BrandMarkSession } from "./BrandMark";

/** What the root reads of the session state. */
export interface RootSession extends BrandMarkSession {
  paired: boolean;
  revoked: boolean;
  terminalId: string | null;
  storeId: string | null;
  operator: Operator | null;
  cash: CashSessionState | null;
  updateWindow: { inicio: string; fim: string };
  brand: BrandMarkSession["brand"] & { color: string | null };
}

/** What the root hands to the sale screen. */
export interface SaleScreenProps<S extends RootSession = RootSession> {
  db: LocalDb;
  session: S;
  onSync: () => void;
  onLogout: () => void;
  onCashClosed: () => void;
  syncStatus: string;
  pendingUpdate: UpdateOffer | null;
  /**
   * The sale screen says whether it is busy: an active line, a dialog open or work in
   * flight (a fiscal request, a print, a shared comanda call). No update installs
   * while it is.
   */
  onBusyChange: (busy: boolean) => void;
}
