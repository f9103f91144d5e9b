/** Shown while the register opens its database and loads its state. */
export function StartScreen() {
  return (
    <main className="start" aria-busy="true">
      <section className="start-card">
        <p className="hint">Abrindo o caixa…</p>
      </section>
    </main>
  );
}
