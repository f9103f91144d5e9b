/** Shown while the register opens its database and loads its state. */
export function StartScreen() {
  return (
    <main className="start-screen" aria-busy="true">
      <p>Abrindo o caixa…</p>
    </main>
  );
}
