// A small sale screen for the root's tests: who is at the register, the
// synchronisation status, and the two ways on (synchronise, change operator).
import { useEffect } from "react";
import { BrandMark } from "../BrandMark";
import type { SaleScreenProps } from "../rootSession";

export function SaleStandIn({ session, syncStatus, pendingUpdate, onSync, onLogout, onBusyChange }: SaleScreenProps) {
  // Nothing happens here that an update could disturb.
  useEffect(() => onBusyChange(false), [onBusyChange]);
  return (
    <main className="start">
      <section className="start-card" aria-label="Venda">
        <BrandMark session={session} />
        <h1>Caixa aberto</h1>
        <p className="hint">Operador: {session.operator?.name}</p>
        <p className="hint" role="status">
          {syncStatus}
        </p>
        {pendingUpdate && (
          <p className="notice">
            {pendingUpdate.downgrade ? "Voltando para a versão " + pendingUpdate.version : "Atualização " + pendingUpdate.version + " pronta"}
          </p>
        )}
        <button type="button" className="btn" onClick={onSync}>
          Sincronizar agora
        </button>
        <button type="button" className="btn ghost" onClick={onLogout}>
          Trocar operador
        </button>
      </section>
    </main>
  );
}
