// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MaskedInput } from "./MaskedInput";
import type { MaskKind } from "../../domain/validators";

afterEach(cleanup);

function field(): HTMLInputElement {
  return screen.getByRole("textbox") as HTMLInputElement;
}

describe("MaskedInput", () => {
  it("masks a CPF as it is typed, digit by digit", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="cpf" name="cpf" />);
    const seen: string[] = [];
    await user.click(field());
    for (const d of "12345678909") {
      await user.keyboard(d);
      seen.push(field().value);
    }
    expect(seen.slice(0, 4)).toEqual(["1", "12", "123", "123.4"]);
    expect(seen.at(-1)).toBe("123.456.789-09");
    expect(field().selectionStart).toBe(14);
    await user.keyboard("5"); // a twelfth digit does not fit
    expect(field().value).toBe("123.456.789-09");
  });

  it("keeps the caret after a digit typed in the middle", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="cpf" name="cpf" defaultValue="12345678909" />);
    const input = field();
    expect(input.value).toBe("123.456.789-09");
    await user.click(input);
    input.setSelectionRange(5, 5); // 123.4|56...
    await user.keyboard("0");
    expect(input.value).toBe("123.405.678-90");
    expect(input.selectionStart).toBe(6);
  });

  it("Backspace just after the dot deletes the digit before it and leaves the caret there", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="cpf" name="cpf" defaultValue="123.456.789-09" />);
    const input = field();
    await user.click(input);
    input.setSelectionRange(4, 4); // 123.|456
    await user.keyboard("{Backspace}");
    expect(input.value).toBe("124.567.890-9");
    expect(input.selectionStart).toBe(2);
  });

  it("Delete just before a literal deletes the digit after it", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="telefone" name="fone" defaultValue="11988881234" />);
    const input = field();
    expect(input.value).toBe("(11) 98888-1234");
    await user.click(input);
    input.setSelectionRange(3, 3); // (11|) 9
    await user.keyboard("{Delete}");
    expect(input.value).toBe("(11) 8888-1234");
    expect(input.selectionStart).toBe(3);
  });

  it("a key-down handler that cancels the key stops the mask's deletion", async () => {
    const user = userEvent.setup();
    const onKeyDown = vi.fn((e: React.KeyboardEvent) => e.preventDefault());
    render(<MaskedInput tipo="cpf" name="cpf" defaultValue="12345678909" onKeyDown={onKeyDown} />);
    const input = field();
    await user.click(input);
    input.setSelectionRange(4, 4);
    await user.keyboard("{Backspace}");
    expect(onKeyDown).toHaveBeenCalled();
    expect(input.value).toBe("123.456.789-09");
  });

  it("hands the masked text to a passed change handler", async () => {
    const user = userEvent.setup();
    const seen: string[] = [];
    render(<MaskedInput tipo="cep" name="cep" onChange={(e) => seen.push(e.target.value)} />);
    await user.type(field(), "013101");
    expect(seen).toEqual(["0", "01", "013", "0131", "01310", "01310-1"]);
    expect(field().value).toBe("01310-1");
    await user.click(field());
    field().setSelectionRange(2, 2);
    await user.keyboard("9");
    expect(seen.at(-1)).toBe("01931-01");
    expect(field().selectionStart).toBe(3);
  });

  it("switches a documento field from the CPF to the CNPJ mask at the twelfth character", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="documento" name="doc" />);
    await user.type(field(), "12345678909");
    expect(field().value).toBe("123.456.789-09");
    await user.keyboard("1");
    expect(field().value).toBe("12.345.678/9091");
    await user.keyboard("{Backspace}");
    expect(field().value).toBe("123.456.789-09");
  });

  it("takes the letters of an alphanumeric CNPJ in upper case", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="cnpj" name="cnpj" />);
    await user.type(field(), "12abc34501de35");
    expect(field().value).toBe("12.ABC.345/01DE-35");
  });

  it("shows the form's error until the field is edited, then only its own check", async () => {
    const user = userEvent.setup();
    render(<MaskedInput tipo="cpf" name="cpf" defaultValue="12345678909" erro="CPF já cadastrado" />);
    expect(screen.getByRole("alert").textContent).toBe("CPF já cadastrado");
    expect(field().getAttribute("aria-invalid")).toBe("true");
    expect(field().getAttribute("aria-describedby")).toBe("cpf-erro");
    await user.click(field());
    await user.keyboard("{End}{Backspace}");
    expect(screen.queryByRole("alert")).toBeNull();
    await user.tab();
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toBe("CPF inválido (confira os números)");
    expect(alert.id).toBe("cpf-erro");
    expect(alert.className).toBe("message");
    await user.click(field());
    await user.keyboard("9");
    expect(screen.queryByRole("alert")).toBeNull();
    await user.tab();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("normalises a valid e-mail when the field is left", async () => {
    const user = userEvent.setup();
    const onBlur = vi.fn();
    render(<MaskedInput tipo="email" name="email" onBlur={onBlur} />);
    await user.type(field(), " Ana @Exemplo.COM");
    expect(field().value).toBe("Ana@Exemplo.COM");
    await user.tab();
    expect(onBlur).toHaveBeenCalled();
    expect(field().value).toBe("ana@exemplo.com");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each<[MaskKind, string, string, string]>([
    ["cpf", "text", "numeric", "none"],
    ["cnpj", "text", "text", "characters"],
    ["documento", "text", "text", "characters"],
    ["telefone", "tel", "tel", "none"],
    ["cep", "text", "numeric", "none"],
    ["ncm", "text", "numeric", "none"],
    ["cest", "text", "numeric", "none"],
    ["email", "email", "email", "none"],
  ])("%s has type %s, input mode %s, capitalisation %s", (tipo, type, inputMode, cap) => {
    const { container } = render(<MaskedInput tipo={tipo} name="f" className="campo" placeholder="x" />);
    const input = container.querySelector("input")!;
    expect(input.getAttribute("type")).toBe(type);
    expect(input.getAttribute("inputmode")).toBe(inputMode);
    expect(input.getAttribute("autocapitalize")).toBe(cap);
    expect(input.getAttribute("autocomplete")).toBe("off");
    expect(input.getAttribute("spellcheck")).toBe("false");
    expect(input.getAttribute("name")).toBe("f");
    expect(input.className).toBe("campo");
    expect(input.getAttribute("placeholder")).toBe("x");
  });

  it("starts from the display form of its default value", () => {
    const { container } = render(
      <>
        <MaskedInput tipo="cep" name="cep" defaultValue="01310100" />
        <MaskedInput tipo="email" name="email" defaultValue="Ana@X.com" />
        <MaskedInput tipo="telefone" name="fone" />
      </>,
    );
    const [cep, email, fone] = [...container.querySelectorAll("input")];
    expect(cep.value).toBe("01310-100");
    expect(email.value).toBe("Ana@X.com");
    expect(fone.value).toBe("");
  });
});
