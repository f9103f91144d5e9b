// The paid charges that reached no sale, in front of the operator until someone says the
// customer got the money back: over every screen of the register, after a restart too.
// Saying so takes the PIN of an operator who may authorise, reached by the keyboard
// (`ORPHAN_REFUND_KEY`) as well as by the button; the audit event names that operator.
import { useEffect, useRef, useState } from "react";
import type { LocalDb } from "../data/localDb";
import { keyText } from "../domain/keymap";
import type { Operator } from "../records/operators";
import { onOrphanChargesChange, orphanChargeText, orphanRefunded, readOrphanCharges, type OrphanCharge } from "../payments/orphanCharges";
import { AuthorizationDialog } from "./AuthorizationDialog";
import { ModalFrame } from "./components/ModalFrame";
import { OWN_FOCUS_ATTRIBUTE } from "./ownFocus";

/** The key that asks to clear the first charge of the notice. */
export const ORPHAN_REFUND_KEY = "Ctrl+Shift+F12";

export const ORPHAN_REFUND_TITLE = "Valor devolvido ao cliente";

const REFUND_REASONS = ["Valor devolvido ao cliente"] as const;

/** Nobody at the register: the PIN of an operator who may authorise is always asked. */
const NOBODY: Operator = { id: "", name: "", role: "", permissions: [] };

export interface OrphanChargesNoticeProps {
  db: LocalDb;
  /** The operator on the register, if any. */
  operator: Operator | null;
  now(): number;
}

export function OrphanChargesNotice({ db, operator, now }: OrphanChargesNoticeProps) {
  const [charges, setCharges] = useState<readonly OrphanCharge[]>([]);
  const [asking, setAsking] = useState<OrphanCharge | null>(null);
  const chargesRef = useRef(charges);
  chargesRef.current = charges;

  useEffect(() => {
    let live = true;
    const load = () =>
      void readOrphanCharges(db).then(
        (list) => live && setCharges(list),
        () => undefined,
      );
    load();
    const stop = onOrphanChargesChange(load);
    return () => {
      live = false;
      stop();
    };
  }, [db]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const first = chargesRef.current[0];
      if (!first || keyText(event) !== ORPHAN_REFUND_KEY) return;
      event.preventDefault();
      event.stopPropagation();
      setAsking((open) => open ?? first);
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, []);

  if (charges.length === 0) return null;

  async function refunded(orphan: OrphanCharge, authoriser: Operator): Promise<string | null> {
    try {
      await orphanRefunded(db, orphan, authoriser.id, now());
    } catch {
      return "Não consegui gravar: tente de novo";
    }
    setAsking(null);
    return null;
  }

  return (
    <section className="orphan-charges notice danger" role="alert" aria-label="Pagamentos sem venda" {...{ [OWN_FOCUS_ATTRIBUTE]: "" }}>
      {charges.map((orphan) => (
        <p key={orphan.chargeId}>
          {orphanChargeText(orphan)}{" "}
          <button type="button" className="btn" onClick={() => setAsking(orphan)}>
            Valor devolvido
          </button>
        </p>
      ))}
      <p className="hint">{ORPHAN_REFUND_KEY}: valor devolvido (PIN de quem autoriza)</p>
      {asking && (
        <ModalFrame title={ORPHAN_REFUND_TITLE} onClose={() => setAsking(null)}>
          <AuthorizationDialog
            db={db}
            operator={operator ?? NOBODY}
            reasons={REFUND_REASONS}
            summary={orphanChargeText(asking)}
            confirmLabel="Confirmar devolução"
            onConfirm={(_reason, authoriser) => refunded(asking, authoriser)}
          />
        </ModalFrame>
      )}
    </section>
  );
}
