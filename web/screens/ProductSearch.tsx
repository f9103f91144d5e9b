// Finds a product by name and hands the chosen one to the caller.
import { useRef, useState, type KeyboardEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { searchProductsByName } from "../data/productStore";
import { type ProductInfo } from "../records/catalogProduct";
import { formatBRL } from "../domain/money";
import { ChoiceList, arrowStep } from "./ChoiceList";

export interface ProductSearchProps {
  db: LocalDb;
  onPick: (product: ProductInfo) => void;
}

export function ProductSearch({ db, onPick }: ProductSearchProps) {
  const [text, setText] = useState("");
  const [results, setResults] = useState<ProductInfo[]>([]);
  const [active, setActive] = useState(0);
  // The text whose answer the list shows.
  const [answered, setAnswered] = useState("");
  // Only the latest search may show its answer.
  const latest = useRef(0);

  function search(next: string) {
    setText(next);
    const ticket = ++latest.current;
    const show = (found: ProductInfo[]) => {
      if (ticket !== latest.current) return;
      setResults(found);
      setActive(0);
      setAnswered(next);
    };
    if (next === "") {
      show([]);
      return;
    }
    void searchProductsByName(db, next).then(show, () => show([]));
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    const step = arrowStep(event.key, active, results.length);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (step !== null) setActive(step);
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (results[active]) onPick(results[active]);
    }
  }

  return (
    <div className="stack">
      <label>
        Nome do produto
        <input name="busca" autoComplete="off" autoFocus value={text} onChange={(event) => search(event.target.value)} onKeyDown={onKeyDown} />
      </label>
      <ChoiceList
        label="Resultados"
        choices={results.map((product) => ({ id: product.id, label: product.name, hint: formatBRL(product.priceCents) }))}
        active={active}
        onPick={(index) => onPick(results[index])}
      />
      {text !== "" && answered === text && results.length === 0 && <p className="hint">Nada encontrado</p>}
      <p className="hint">Setas escolhem · Enter lança · Esc volta</p>
    </div>
  );
}
