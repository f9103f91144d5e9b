// Step `crediario`: the store's crediário plan for the customer, first the mode (unless
// only one is active), then the number of instalments within the credit.
import { activeCrediarioModes, crediarioPeriodicity, crediarioPlan, type CrediarioMode } from "../../domain/crediario";
import { formatBRL } from "../../domain/money";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu } from "../components/ListMenu";
import { onDigitPick, type PaymentStep } from "./paymentStep";

const pct = (n: number) => String(n).replace(".", ",");
const dayMonth = (due: string) => `${due.slice(8, 10)}/${due.slice(5, 7)}`;

type Plan = ReturnType<typeof crediarioPlan>;

export function CrediarioStep({ step }: { step: PaymentStep }) {
  const { attempt, session, sale, action } = step;
  const settings = session.crediario;
  const amount = attempt.crediarioAmount!;
  const cap = attempt.authorizedBy ? Infinity : Math.max(0, attempt.available ?? 0);
  const today = new Date(step.now());
  const modes = settings ? activeCrediarioModes(settings) : [];
  const options = (mode: CrediarioMode) => {
    const plans: Plan[] = [];
    for (let n = 1; n <= mode.maxParcelas; n++) {
      const plan = crediarioPlan(amount, n, mode, settings!, today);
      if (plan.totalCents <= cap) plans.push(plan);
    }
    return plans;
  };
  const fixed = modes.find((m) => m.id === attempt.modeId) ?? (modes.length === 1 ? modes[0] : null);
  const customerName = sale.customer?.name ?? "";
  const addPlan = (plan: Plan) =>
    void action.run(() =>
      step.add({ method: "crediario", amountCents: amount, crediario: attempt.authorizedBy ? { ...plan, authorizedBy: attempt.authorizedBy } : plan }),
    );

  if (fixed === null) {
    const pickMode = (mode: CrediarioMode | undefined) => {
      if (mode && options(mode).length > 0) step.show(null, { modeId: mode.id });
    };
    return (
      <div onKeyDown={(e) => onDigitPick(e, Math.min(9, modes.length), (i) => pickMode(modes[i]))}>
        {step.summary}
        <p>
          Crediário de {formatBRL(amount)} para {customerName}: como vai pagar?
        </p>
        <ListMenu
          label="Modalidade do crediário"
          items={modes.map((mode, i) => {
            const plans = options(mode);
            const last = plans.at(-1);
            if (!last) return { id: mode.id, label: `${mode.nome}: sem opção dentro do crédito`, disabled: true, hint: i < 9 ? String(i + 1) : undefined };
            const tail = mode.acrescimoPct > 0 ? ` · acréscimo ${pct(mode.acrescimoPct)}%, total ${formatBRL(last.totalCents)}` : " · sem acréscimo";
            return {
              id: mode.id,
              label: `${mode.nome} (${crediarioPeriodicity(mode)}): até ${last.installments}x de ${formatBRL(last.schedule[0].amountCents)}${tail}`,
              hint: i < 9 ? String(i + 1) : undefined,
            };
          })}
          onSelect={(id) => pickMode(modes.find((m) => m.id === id))}
        />
        <DialogMessage text={step.message} />
        <p className="hint">Número escolhe a modalidade · depois o número de parcelas · Esc volta</p>
      </div>
    );
  }

  const plans = options(fixed);
  return (
    <div
      onKeyDown={(e) => {
        if (!/^[1-9]$/.test(e.key)) return;
        const plan = plans.find((p) => p.installments === Number(e.key));
        if (!plan) return;
        e.preventDefault();
        addPlan(plan);
      }}
    >
      {step.summary}
      <p>
        Crediário de {formatBRL(amount)} para {customerName}: {fixed.nome} ({crediarioPeriodicity(fixed)})
        {fixed.acrescimoPct > 0 ? `, acréscimo de ${pct(fixed.acrescimoPct)}%` : ""}
      </p>
      <ListMenu
        label="Parcelas do crediário"
        items={plans.map((plan) => {
          const first = plan.schedule[0];
          const last = plan.schedule[plan.schedule.length - 1];
          let label = `${plan.installments}x de ${formatBRL(first.amountCents)} · 1ª em ${dayMonth(first.due)}`;
          if (plan.installments > 1) label += ` · última em ${dayMonth(last.due)}`;
          if (plan.acrescimoCents > 0) label += ` (total ${formatBRL(plan.totalCents)})`;
          return { id: String(plan.installments), label, hint: plan.installments <= 9 ? String(plan.installments) : undefined };
        })}
        onSelect={(id) => {
          const plan = plans.find((p) => String(p.installments) === id);
          if (plan) addPlan(plan);
        }}
      />
      <DialogMessage text={step.message} />
      <p className="hint">Número escolhe · o cupom sai com o calendário para o cliente assinar · Esc volta</p>
    </div>
  );
}
