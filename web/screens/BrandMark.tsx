// The store's mark: its logo (or name) and the terminal's name.

/** What the brand mark reads from the session. */
export interface BrandMarkSession {
  storeInfo: { name: string } | null;
  terminalName: string | null;
  brand: { logo: string | null; logoNoEscuro: boolean };
}

/** The store name of the session, "Varu" when it has none. */
export function storeDisplayName(session: Pick<BrandMarkSession, "storeInfo"> | null | undefined): string {
  const name = session?.storeInfo?.name;
  return typeof name === "string" && name !== "" ? name : "Varu";
}

export function BrandMark({ session }: { session: BrandMarkSession }) {
  const name = storeDisplayName(session);
  const logo = session.brand?.logo ?? null;
  const classes = ["brandmark", logo && session.brand.logoNoEscuro ? "sem-placa" : null].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {logo ? <img src={logo} alt={name} /> : <strong className="store-name">{name}</strong>}
      {session.terminalName ? (
        <>
          <span className="brandmark-divider" aria-hidden="true">
            {" · "}
          </span>
          <span className="terminal-name">{session.terminalName}</span>
        </>
      ) : null}
    </div>
  );
}
