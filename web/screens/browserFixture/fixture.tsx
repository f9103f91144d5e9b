// A page of scenes for the browser tests of the dialog frame, the list menu and the
// theme: the scene comes from the URL parameter "cena"; callbacks are logged on
// window.__registro for the test to read.
import "../../styles/index.css";
import { useState, type JSX } from "react";
import { createRoot } from "react-dom/client";
import { StartScreen } from "../StartScreen";
import { ListMenu, type ListMenuItem } from "../components/ListMenu";
import { ModalFrame } from "../components/ModalFrame";
import { ProductLogo } from "../components/ProductLogo";
import { applyBrandTheme } from "../../styles/brandTheme";
import { pinInputAttributes } from "../../styles/pinInput";

declare global {
  interface Window {
    __registro: string[];
    __itens: (items: ListMenuItem[]) => void;
    __tema: (colour: string) => void;
  }
}

window.__registro = [];
const registrar = (entry: string) => window.__registro.push(entry);
window.addEventListener("keydown", (event) => registrar(`janela:${event.key}`));
window.__tema = (colour) => applyBrandTheme(colour);

const params = new URLSearchParams(location.search);
const cena = params.get("cena") ?? "modal";

function parseItems(text: string | null): ListMenuItem[] {
  return (text ?? "").split(",").filter(Boolean).map((spec) => {
    const [id, flag] = spec.split(":");
    return { id, label: `Opção ${id}`, hint: id.toUpperCase(), disabled: flag === "off" };
  });
}

function Lista() {
  const [items, setItems] = useState(() => parseItems(params.get("itens")));
  window.__itens = setItems;
  return (
    <main>
      <input id="antes" aria-label="antes" />
      <ListMenu items={items} label="Opções" onSelect={(id) => registrar(`escolher:${id}`)} />
    </main>
  );
}

function DialogoComCampos() {
  return (
    <ModalFrame title="Quantidade" onClose={() => registrar("fechar")}>
      <p>Informe a quantidade.</p>
      <input type="hidden" name="oculto" />
      <input id="a" aria-label="a" />
      <button id="desligado" type="button" disabled>
        desligado
      </button>
      <span id="fora" tabIndex={-1}>
        fora do ciclo
      </span>
      <select id="c" aria-label="c">
        <option>um</option>
      </select>
      <textarea id="d" aria-label="d" />
      <button id="e" type="button">
        e
      </button>
      <div id="f" tabIndex={0}>
        f
      </div>
    </ModalFrame>
  );
}

function DialogoVazio() {
  return (
    <ModalFrame title="Aviso" onClose={() => registrar("fechar")}>
      <p>Nada para focar aqui.</p>
    </ModalFrame>
  );
}

function DialogoComLista() {
  return (
    <ModalFrame title="Escolha" onClose={() => registrar("fechar")}>
      <ListMenu
        items={parseItems("x:off,y,z")}
        label="Opções"
        onSelect={(id) => registrar(`escolher:${id}`)}
      />
      <button id="ok" type="button">
        OK
      </button>
    </ModalFrame>
  );
}

const MENU_CAIXA: ListMenuItem[] = [
  { id: "sangria", label: "Sangria", hint: "1" },
  { id: "suprimento", label: "Suprimento", hint: "2" },
  { id: "x", label: "Leitura X", hint: "3" },
  { id: "z", label: "Redução Z", hint: "4", disabled: true },
  { id: "etiquetas", label: "Etiquetas de preço", hint: "5" },
];

function DialogoTematizado() {
  applyBrandTheme(params.get("cor"));
  return (
    <>
      <StartScreen />
      <ModalFrame title="Menu do caixa" onClose={() => registrar("fechar")}>
        <ProductLogo altura={36} className="marca-dialogo" />
        <ListMenu items={MENU_CAIXA} label="Menu do caixa" onSelect={(id) => registrar(`escolher:${id}`)} />
        <p role="alert">Sem permissão para Redução Z.</p>
        <label>
          PIN do gerente
          <input {...pinInputAttributes} defaultValue="1234" />
        </label>
        <p className="num">
          Saldo esperado <output>R$ 1.234,50</output> · atalhos <kbd>F12</kbd> <kbd>Ctrl+Del</kbd>
        </p>
        <div style={{ display: "flex", gap: "var(--s-2)", justifyContent: "flex-end" }}>
          <button type="button" className="btn ghost">
            Voltar
          </button>
          <button type="submit" id="confirmar">
            Confirmar
          </button>
        </div>
      </ModalFrame>
    </>
  );
}

const SCENES: Record<string, () => JSX.Element> = {
  modal: DialogoComCampos,
  "modal-vazio": DialogoVazio,
  "modal-lista": DialogoComLista,
  lista: Lista,
  tema: DialogoTematizado,
};

const Scene = SCENES[cena] ?? DialogoComCampos;
const root = document.getElementById("root");
if (root) createRoot(root).render(<Scene />);
