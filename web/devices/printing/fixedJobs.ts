// The two jobs that print nothing of a sale: the drawer pulse and the test page.
import { EscPosBuilder } from "./escpos";
import { receiptColumns } from "./paper";

/** Initialisation and the drawer pulse, nothing printed. */
export function drawerPulseJob(): Uint8Array {
  return new EscPosBuilder().drawer().build();
}

/** A page that shows the paper width, the column count, the accents and double size. */
export function buildPrinterTestPage(largura: number): Uint8Array {
  const c = receiptColumns(largura);
  return new EscPosBuilder()
    .align("center")
    .bold(true)
    .line("VARU - TESTE DE IMPRESSORA")
    .bold(false)
    .line(`Papel ${largura} mm · ${c} colunas`)
    .align("left")
    .line("1234567890".repeat(Math.ceil(c / 10)).slice(0, c))
    .line("Acentos: ação, pão, café, órgão, Ü ç Ç")
    .double(true)
    .line("R$ 123,45")
    .double(false)
    .feed(3)
    .cut()
    .build();
}
