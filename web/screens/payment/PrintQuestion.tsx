// "Imprimir cupom?" after a finished sale, when the store asks before printing.
import { ListMenu } from "../components/ListMenu";
import { ModalFrame } from "../components/ModalFrame";

export function PrintQuestion({ onPrint, onClose }: { onPrint: () => void; onClose: () => void }) {
  return (
    <ModalFrame title="Imprimir cupom?" onClose={onClose}>
      <ListMenu
        label="Imprimir cupom"
        items={[
          { id: "imprimir", label: "Imprimir", hint: "Enter" },
          { id: "nao", label: "Não imprimir", hint: "Esc" },
        ]}
        onSelect={(id) => (id === "imprimir" ? onPrint() : onClose())}
      />
    </ModalFrame>
  );
}
