// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { pinInputAttributes } from "./pinInput";

describe("pinInputAttributes", () => {
  it("gives a numeric text field that spell checkers and password managers leave alone", () => {
    const { container } = render(<input {...pinInputAttributes} />);
    const input = container.querySelector("input");
    expect(Object.fromEntries([...(input?.attributes ?? [])].map((a) => [a.name, a.value]))).toEqual({
      name: "pin",
      maxlength: "6",
      type: "text",
      inputmode: "numeric",
      pattern: "[0-9]*",
      autocomplete: "off",
      autocorrect: "off",
      autocapitalize: "none",
      spellcheck: "false",
      "data-pin": "true",
      "data-1p-ignore": "true",
      "data-lpignore": "true",
      "data-bwignore": "true",
      "data-form-type": "other",
    });
  });
});
