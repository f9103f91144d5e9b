// Shown once the cloud has revoked the register and no sale is in progress.
import { ProductLogo } from "./components/ProductLogo";

export function RevokedScreen({ onRepair }: { onRepair: () => void }) {
  return (
    <main className="start">
      <section className="start-card">
        <ProductLogo altura={32} />
        <h1>Caixa desconectado</h1>
        <p className="notice danger">Este caixa foi revogado no painel. As vendas feitas aqui continuam guardadas.</p>
        <p className="hint">Fale com o dono da loja. Para usar de novo, gere um código em Caixas no painel e pareie.</p>
        <button type="button" className="btn primary" onClick={onRepair} autoFocus>
          Parear de novo
        </button>
      </section>
    </main>
  );
}
