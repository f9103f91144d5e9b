// The paid charges that reached no sale, in front of the operator until someone says the
// customer got the money back: over every screen of the register, after a restart too.
import { useEffect, useRef, useState } from "react";
import type { LocalDb } from "../data/localDb";
import { onOrphanChargesChange, orphanChargeText, orphanRefunded, readOrphanCharges, type OrphanCharge } from "../payments/orphanCharges";

export interface OrphanChargesNoticeProps {
  db: LocalDb;
  /** The operator on the register, who says the money went back. */
  operatorId: string | null;
  now(): number;
}

export function OrphanChargesNotice({ db, operatorId, now }: OrphanChargesNoticeProps) {
  const [charges, setCharges] = useState<readonly OrphanCharge[]>([]);
  const [failed, setFailed] = useState<string | null>(null);
  const busy = useRef(false);

  useEffect(() => {
    let live = true;
    const load = () => void readOrphanCharges(db).then((list) => live && setCharges(list), () => undefined);
    load();
    const stop = onOrphanChargesChange(load);
    return () => {
      live = false;
      stop();
    };
  }, [db]);

  if (charges.length === 0) return null;

  async function refunded(orphan: OrphanCharge) {
    if (busy.current) return;
    busy.current = true;
    try {
      await orphanRefunded(db, orphan, operatorId ?? "", now());
      setFailed(null);
    } catch {
      setFailed("Não consegui gravar: tente de novo");
    } finally {
      busy.current = false;
    }
  }

  return (
    <section className="orphan-charges notice danger" role="alert" aria-label="Pagamentos sem venda">
      {charges.map((orphan) => (
        <p key={orphan.chargeId}>
          {orphanChargeText(orphan)}{" "}
          <button type="button" className="btn" tabIndex={-1} onClick={() => void refunded(orphan)}>
            Valor devolvido
          </button>
        </p>
      ))}
      {failed && <p>{failed}</p>}
    </section>
  );
}
